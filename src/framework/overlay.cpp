// The overlay drawn over every frame: the frame-rate counter, the menu's
// current page and the console.

#include "framework/overlay.h"

#include <cstdio>
#include <cstring>

#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/console.h"
#include "framework/frame_rate.h"
#include "framework/menu.h"
#include "renderer/renderer.h"

float overlayTextWidth(const FontChar *font, const char *text, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(text));
    float w = 0;
    // The cast matters where char is signed: byte 0xE9 would otherwise index the font at -23
    // instead of 233.
    for (int i = 0; i < length; i++) w += font[static_cast<unsigned char>(text[i])].ratio;
    return w;
}

// Up to 8 items keep the full 0.12, since 0.98 / 8 is 0.1225; 10 items shrink to 0.098. The test
// for 0 avoids a division by zero.
float menuLineHeight(unsigned int n) {
    if (n == 0) return 0.12f;
    float h = 0.98f / static_cast<float>(n);
    return h < 0.12f ? h : 0.12f;
}

// Four items take 4 * 0.12 = 0.48, so the list starts at 0.26; twenty items take 0.98 and start at
// 0.01.
float menuTop(unsigned int n) { return (1 - static_cast<float>(n) * menuLineHeight(n)) / 2; }

float menuCharWidth(float w) {
    // Written as a negated comparison so that NaN is caught along with zero and negative widths.
    if (!(w > 0)) return 0.08f;
    float cw = 0.98f / w;
    return cw < 0.08f ? cw : 0.08f;
}

void BaseApp::drawGUI() {
    if (fontTexture != TEXTURE_NONE && (showFPS || menuOpen || consoleOpen)) {
        if (renderer != nullptr) {
            renderer->setDepthFunc(DEPTH_NONE);
            renderer->setMask(MASK_COLOR);
            renderer->setTexture(fontTexture);
            renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
            renderer->apply();
        }

        if (showFPS) {
            // The sampler's 1e30 (no median yet) shows as 0.
            float v = getFps();
            // The range test keeps the conversion to int defined, and NaN fails it too. Adding 0.5
            // rounds, so 59.6 shows as 60.
            int fps = (v >= 0 && v < 2.0e9f) ? static_cast<int>(v + 0.5f) : 0;
            char text[16];
            std::snprintf(text, sizeof(text), "%d", fps);
            drawText(text, 0.02f, 0.02f, 0.045f, 0.07f, 1, 1, 1);
        }

        if (menuOpen) {
            const Menu *page = menu->getCurrent();
            unsigned int n = page->getItemCount();
            float h = menuLineHeight(n);
            float y = menuTop(n);
            for (unsigned int i = 0; i < n; i++) {
                const MenuItem *item = page->getItem(i);
                float w = overlayTextWidth(font, item->text);
                float cw = menuCharWidth(w);
                float x = (1 - cw * w) / 2;
                bool selected = static_cast<int>(i) == page->getSelected();
                // The last three values give each state its own colour: 1,1,1 for a plain row,
                // 1,1,0 selected, 1,0,1 marked and 1,0,0 for both.
                drawText(item->text, x, y, cw, h, 1, item->marked ? 0.0f : 1.0f, selected ? 0.0f : 1.0f);
                y += h;
            }
        }

        if (consoleOpen) {
            int i = 0;
            // Follows prev from the newest line, each older one 0.05 higher: the newest sits at
            // 0.85 and the eighteenth at 0.
            for (const ConsoleLine *line = lastConsoleLine; line != nullptr && i < CONSOLE_VISIBLE_LINES;
                 line = line->prev, i++) {
                drawText(line->text, 0, 0.85f - 0.05f * static_cast<float>(i), 0.035f, 0.05f, 1, 1, 1);
            }

            String prompted = ">" + consoleInput;
            drawText(prompted, 0, 0.9f, 0.07f, 0.1f, 1, 1, 1);

            unsigned int cursor = consoleCursor <= consoleInput.getLength() ? consoleCursor : consoleInput.getLength();
            // The extra 1 counts the ">" prompt: with input "abc" and the cursor at 1, the width
            // of ">a" is measured.
            float x = 0.07f * overlayTextWidth(font, prompted, static_cast<int>(cursor) + 1);
            float factor = 1;
            float underscore = overlayTextWidth(font, "_");
            if (cursor < consoleInput.getLength() && underscore > 0) {
                // The cursor is stretched to the character it stands under: ratios of 0.9 and 0.6
                // give a factor of 1.5. At the end of the input it keeps its own width.
                factor = overlayTextWidth(font, consoleInput.getString() + cursor, 1) / underscore;
            }
            drawText("_", x, 0.9f, 0.07f * factor, 0.1f, 1, 1, 1);
        }
    }

    // Stands outside the test above because it also counts frames and must run when no overlay is
    // visible.
    takePendingScreenshots();
}

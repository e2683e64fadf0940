"""Checks on a screenshot of the demo's start view that a person would make.

Usage: scene_check.py SHOT.bmp NOSAUCER.bmp PATH.pth TIME

SHOT is the start view at TIME seconds; NOSAUCER the same frame drawn
without the saucer's model. The camera is the start camera, the window
800 x 600. Prints what it measured and exits 1 on the first failed check.
"""
import math
import struct
import sys

W, H = 800, 600
CAMERA = (430.0, -160.0, 0.0)
ANGLES = (0.0, 2.43, 0.0)


def read_bmp(name):
    data = open(name, 'rb').read()
    offset = struct.unpack('<I', data[10:14])[0]
    width, height = struct.unpack('<ii', data[18:26])
    bpp = struct.unpack('<H', data[28:30])[0] // 8
    stride = (width * bpp + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row_index = abs(height) - 1 - y if height > 0 else y
        start = offset + row_index * stride
        row = data[start:start + width * bpp]
        rows.append([(row[x * bpp + 2], row[x * bpp + 1], row[x * bpp]) for x in range(width)])
    return rows


def rotate_zxy(a, b, c):
    sa, ca, sb, cb, sc, cc = math.sin(a), math.cos(a), math.sin(b), math.cos(b), math.sin(c), math.cos(c)
    return [[sa * sb * sc + cb * cc, -ca * sc, sa * cb * sc - sb * cc],
            [cb * sc - sa * sb * cc, ca * cc, -sb * sc - sa * cb * cc],
            [ca * sb, sa, ca * cb]]


def project(p):
    """Pixel (x from the left, y from the top) of a world point, or None behind the camera."""
    r = rotate_zxy(-ANGLES[0], -ANGLES[1], -ANGLES[2])
    d = [p[i] - CAMERA[i] for i in range(3)]
    e = [sum(r[i][k] * d[k] for k in range(3)) for i in range(3)]
    if e[2] <= 1:
        return None
    t = math.tan(0.75)
    aspect = H / W
    nx = e[0] / (t * e[2])
    ny = e[1] / (t * aspect * e[2])
    return ((nx + 1) / 2 * W, (1 - ny) / 2 * H)


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def box(img, centre, half):
    cx, cy = int(round(centre[0])), int(round(centre[1]))
    values = []
    for y in range(max(0, cy - half), min(H, cy + half + 1)):
        for x in range(max(0, cx - half), min(W, cx + half + 1)):
            values.append(luminance(img[y][x]))
    return values


def path_point(name, t):
    data = open(name, 'rb').read()
    count, key_size = struct.unpack('<ii', data[:8])
    values = struct.unpack('<%df' % count, data[8:8 + 4 * count])
    keys = count // key_size
    k = math.floor(t)
    f = t - k
    point = []
    for c in range(3):
        p0, p1, p2, p3 = (values[((k + o) % keys) * key_size + c] for o in (-1, 0, 1, 2))
        a0 = p3 - p2 - p0 + p1
        a1 = p0 - p1 - a0
        a2 = p2 - p0
        point.append(p1 + f * (a2 + f * (a1 + f * a0)))
    return point


failed = False


def check(ok, text):
    global failed
    print(('ok      ' if ok else 'FAILED  ') + text)
    if not ok:
        failed = True


def main():
    shot, bare, path_file, time = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    img = read_bmp(shot)
    without = read_bmp(bare)

    # The flame rises from (0, 0, -512): its core is the brightest thing there.
    flame = project((0, 90, -512))
    values = box(img, flame, 12)
    check(max(values) > 200 and sum(values) / len(values) > 110,
          'flame at %s is bright (max %.0f, mean %.0f)' % (tuple(round(v) for v in flame), max(values),
                                                          sum(values) / len(values)))

    # The fire's bowl (radius 78 at y -90 ... 0, under the light at y 150)
    # shades the floor to about 340 units around the pedestal's axis; the
    # floor beyond it, on the same side of the pedestal, is lit.
    lit_at = project((-398, -500, -178))      # 520 units from the axis
    shadow_at = project((-153, -500, -383))   # 200 units from the axis
    lit = box(img, lit_at, 9)
    shadow = box(img, shadow_at, 9)
    lit_mean = sum(lit) / len(lit)
    shadow_mean = sum(shadow) / len(shadow)
    check(lit_mean > 45, 'floor near the light at %s is lit (mean %.0f)' % (tuple(round(v) for v in lit_at), lit_mean))
    check(shadow_mean < 0.7 * lit_mean,
          'floor in the pedestal\'s shadow at %s is darker than the lit floor (%.0f against %.0f)' %
          (tuple(round(v) for v in shadow_at), shadow_mean, lit_mean))

    # The saucer is the only difference between the two pictures, and it is
    # where the path puts it at this time.
    saucer = project(path_point(path_file, time))
    changed = [(x, y) for y in range(H) for x in range(W)
               if sum(abs(img[y][x][i] - without[y][x][i]) for i in range(3)) > 40]
    check(len(changed) > 30, 'the saucer changes %d pixels' % len(changed))
    if changed and saucer is not None:
        cx = sum(p[0] for p in changed) / len(changed)
        cy = sum(p[1] for p in changed) / len(changed)
        far = sum(1 for p in changed if math.hypot(p[0] - saucer[0], p[1] - saucer[1]) > 160)
        check(math.hypot(cx - saucer[0], cy - saucer[1]) < 60,
              'the saucer is drawn at (%.0f, %.0f), the path puts it at (%.0f, %.0f)' % (cx, cy, saucer[0], saucer[1]))
        check(far <= len(changed) // 20, '%d changed pixels lie away from the saucer' % far)
    else:
        check(saucer is not None, 'the path puts the saucer in front of the camera')
    sys.exit(1 if failed else 0)


main()

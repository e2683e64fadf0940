"""Checks on a screenshot of the demo's start view that a person would make.

Usage: scene_check.py SHOT.bmp NOSAUCER.bmp PATH.pth TIME LIGHTMAP.dds

SHOT is the start view at TIME seconds; NOSAUCER the same frame drawn
without the saucer's model; LIGHTMAP the light volume map it was drawn
with (it tells which floor is in shadow). The camera is the start camera, the window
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


def read_light_map(name):
    data = open(name, 'rb').read()
    return data[len(data) - 128 * 64 * 128:]


def light_map_value(light_map, w, around=0):
    """The map's byte at the voxel nearest to w lifted 10 units (a floor point
    lies in the voxels just above the floor); with `around`, the largest
    (around > 0) or smallest (around < 0) over the voxels that far around it."""
    values = []
    for dx in ((-abs(around), 0, abs(around)) if around else (0,)):
        for dz in ((-abs(around), 0, abs(around)) if around else (0,)):
            x = int(round((w[0] + dx) / 16 + 63.5))
            y = int(round((w[1] + 10) / 16 + 31.5))
            z = int(round((w[2] + dz) / 16 + 63.5))
            values.append(light_map[x + 128 * (y + 64 * z)])
    return max(values) if around > 0 else min(values)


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
    light_map = read_light_map(sys.argv[5])
    img = read_bmp(shot)
    without = read_bmp(bare)

    # The flame rises from (0, 0, -512): its core is the brightest thing there.
    flame = project((0, 90, -512))
    values = box(img, flame, 12)
    check(max(values) > 200 and sum(values) / len(values) > 110,
          'flame at %s is bright (max %.0f, mean %.0f)' % (tuple(round(v) for v in flame), max(values),
                                                          sum(values) / len(values)))

    # The floor near the light, beside the pedestal, is lit.
    lit_at = project((-398, -500, -178))  # 520 units from the pedestal's axis
    lit = box(img, lit_at, 9)
    lit_mean = sum(lit) / len(lit)
    check(light_map_value(light_map, (-398, -500, -178)) > 200 and lit_mean > 45,
          'floor near the light at %s is lit (mean %.0f)' % (tuple(round(v) for v in lit_at), lit_mean))

    # Through the lower arch at z = -400 the camera sees the aisle floor
    # behind the arcade: where the pier beside the arch hides the light (the
    # light volume map says so), it is darker than where the light falls
    # through the arch.
    shade_point, sun_point = (-860, -500, -610), (-700, -500, -440)
    check(light_map_value(light_map, shade_point, 24) == 0 and light_map_value(light_map, sun_point, -24) == 254,
          'the map has the aisle floor at %s in shadow and at %s in the light' % (shade_point, sun_point))
    shade = box(img, project(shade_point), 4)
    sun = box(img, project(sun_point), 4)
    shade_mean, sun_mean = sum(shade) / len(shade), sum(sun) / len(sun)
    check(shade_mean < 0.6 * sun_mean,
          'the aisle floor in the pier\'s shadow is darker than its lit neighbour (%.0f against %.0f)' %
          (shade_mean, sun_mean))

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

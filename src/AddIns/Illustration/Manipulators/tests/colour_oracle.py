# The six hue dots' colours: full saturation, half lightness, each channel
# times 255 and truncated, by Python's colorsys (HLS order).
import colorsys
for hue in (0, 34, 60, 117, 208, 277):
    r, g, b = colorsys.hls_to_rgb(hue / 360.0, 0.5, 1.0)
    print("{%d, %d, %d, %d}," % (hue, int(r * 255), int(g * 255), int(b * 255)))

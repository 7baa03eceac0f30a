/* Pixel structs for the packed RGBA and RGB layouts. */
#ifndef LUMBRA_OFX_PIXELS_H
#define LUMBRA_OFX_PIXELS_H

#ifdef __cplusplus
extern "C" {
#endif

/* One interleaved pixel per struct, red first. The last letter gives the channel type: unsigned
   char, unsigned short, float or double. With 4-byte floats, OfxRGBAColourF takes 16 bytes and
   OfxRGBColourF 12, so their arrays step differently. */
typedef struct OfxRGBAColourB {
    unsigned char r, g, b, a;
} OfxRGBAColourB;
typedef struct OfxRGBAColourS {
    unsigned short r, g, b, a;
} OfxRGBAColourS;
typedef struct OfxRGBAColourF {
    float r, g, b, a;
} OfxRGBAColourF;
typedef struct OfxRGBAColourD {
    double r, g, b, a;
} OfxRGBAColourD;
typedef struct OfxRGBColourB {
    unsigned char r, g, b;
} OfxRGBColourB;
typedef struct OfxRGBColourS {
    unsigned short r, g, b;
} OfxRGBColourS;
typedef struct OfxRGBColourF {
    float r, g, b;
} OfxRGBColourF;
typedef struct OfxRGBColourD {
    double r, g, b;
} OfxRGBColourD;

#ifdef __cplusplus
}
#endif

#endif

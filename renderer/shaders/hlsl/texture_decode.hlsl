// Decodes a texture as it lies in texture memory into RGBA, every console
// format in one program.
struct TextureDecodeCB {
    uint2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
};

[[vk::push_constant]] ConstantBuffer<TextureDecodeCB> gConstants;
[[vk::binding(1, 0)]] Texture1D<uint> TMEM : register(t1);
[[vk::binding(2, 0)]] RWTexture2D<float4> RGBA32 : register(u2);

static const float BYTE_SCALE = 0.00392157;

uint tmemByte(uint q, uint base, uint y, uint mask) {
    uint a;
    uint stride = gConstants.stride;
    if ((y & 1) == 0 || stride == 0) {
        a = gConstants.address + q;
    } else {
        // Odd rows swap the 32-bit words of each 64-bit pair.
        uint inRow = q % stride;
        uint r = q - inRow;
        uint w = inRow / 4;
        a = gConstants.address + r + (w ^ 1) * 4 + (q & 3);
    }
    return TMEM.Load(int2(((a & mask) | base) & 0xFFF, 0)) & 0xFF;
}

float4 RGBA5551(uint v) {
    uint r = (v >> 11) & 0x1F;
    uint g = (v >> 6) & 0x1F;
    uint b = (v >> 1) & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 3) | (g >> 2);
    b = (b << 3) | (b >> 2);
    return float4(float(r) * BYTE_SCALE, float(g) * BYTE_SCALE, float(b) * BYTE_SCALE, float(v & 1));
}

float4 IA16(uint v) {
    float i = float((v >> 8) & 0xFF) * BYTE_SCALE;
    return float4(i, i, i, float(v & 0xFF) * BYTE_SCALE);
}

float4 bytes4(uint a, uint b, uint c, uint d) {
    return float4(float(a), float(b), float(c), float(d)) * BYTE_SCALE;
}

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.Resolution)) {
        return;
    }
    uint x = coord.x;
    uint y = coord.y;
    uint fmt = gConstants.fmt;
    uint siz = gConstants.siz;
    bool wide = (fmt == 0) && (siz == 3);
    uint s = wide ? 2 : siz;
    uint mask = (wide || gConstants.tlut > 0) ? 0x7FF : 0xFFF;
    uint o = y * gConstants.stride + ((x << s) >> 1);
    uint b0 = tmemByte(o, 0, y, mask);
    uint b1 = tmemByte(o + 1, 0, y, mask);
    uint n = ((x & 1) == 0 ? (b0 >> 4) : b0) & 15;
    bool oddX = (x & 1) != 0;
    float4 color = float4(0.0, 0.0, 0.0, 1.0);
    if (gConstants.tlut > 0) {
        uint e = (siz == 0) ? (2048 + gConstants.palette * 128 + n * 8) : (2048 + b0 * 8);
        uint v = (TMEM.Load(int2(e & 0xFFF, 0)) << 8) | (TMEM.Load(int2((e + 1) & 0xFFF, 0)) & 0xFF);
        if (gConstants.tlut == 0x8000) {
            color = RGBA5551(v & 0xFFFF);
        } else if (gConstants.tlut == 0xC000) {
            color = IA16(v & 0xFFFF);
        }
    } else {
        uint b2 = wide ? tmemByte(o, 2048, y, mask) : tmemByte(o + 2, 0, y, mask);
        uint b3 = wide ? tmemByte(o + 1, 2048, y, mask) : tmemByte(o + 3, 0, y, mask);
        if (fmt == 1) {
            // YUV is not decoded here.
            color = float4(0.0, 0.0, 0.0, 1.0);
        } else if (siz == 3) {
            if (fmt == 0) {
                color = bytes4(b0, b1, b2, b3);
            } else if (fmt >= 2 && fmt <= 4) {
                color = oddX ? bytes4(b0, b1, b0, b1) : bytes4(b2, b3, b2, b3);
            }
        } else if (siz == 2) {
            if (fmt == 0) {
                color = RGBA5551(b0 * 256 + b1);
            } else if (fmt == 3) {
                color = bytes4(b0, b0, b0, b1);
            } else if (fmt == 2 || fmt == 4) {
                color = bytes4(b0, b1, b0, b1);
            }
        } else if (siz == 1) {
            if (fmt == 3) {
                uint i = (b0 >> 4) * 17;
                color = bytes4(i, i, i, (b0 & 15) * 17);
            } else if (fmt == 0 || fmt == 2 || fmt == 4) {
                color = bytes4(b0, b0, b0, b0);
            }
        } else {
            if (fmt == 0 || fmt == 4) {
                color = bytes4(17 * n, 17 * n, 17 * n, 17 * n);
            } else if (fmt == 3) {
                uint i = n & 14;
                uint c = (i << 4) | (i << 1) | (i >> 2);
                float cf = float(c) * BYTE_SCALE;
                color = float4(cf, cf, cf, float(n & 1));
            } else if (fmt == 2) {
                uint c = gConstants.palette * 16 + n;
                color = bytes4(c, c, c, c);
            }
        }
    }
    RGBA32[coord] = color;
}

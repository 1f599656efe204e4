// Zeroes the 64 bins before a histogram pass; one group of 64 covers them.
[[vk::binding(0, 0)]] RWByteAddressBuffer LuminanceHistogram : register(u0);

[numthreads(8, 8, 1)]
void CSMain(uint k : SV_GroupIndex, uint3 group : SV_GroupID) {
    if (all(group == uint3(0, 0, 0))) {
        LuminanceHistogram.Store(k * 4, 0);
    }
}

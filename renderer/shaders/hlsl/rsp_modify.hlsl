// Applies the display list's vertex modifications to the screen positions.
struct RSPModifyCB {
    uint modifyCount;
};

[[vk::push_constant]] ConstantBuffer<RSPModifyCB> gConstants;
[[vk::binding(1, 0)]] Buffer<uint> srcModifyPos : register(t1);
[[vk::binding(2, 0)]] RWStructuredBuffer<float4> screenPos : register(u2);

[numthreads(64, 1, 1)]
void CSMain(uint m : SV_DispatchThreadID) {
    if (m >= gConstants.modifyCount) {
        return;
    }
    uint a = srcModifyPos[2 * m];
    uint b = srcModifyPos[2 * m + 1];
    uint target = a >> 1;
    if ((a & 1) != 0) {
        // 16.16 on the console's 0..1024 depth range; ours spans 0..1.
        screenPos[target].z = float(b) / (65536.0 * 1024.0);
    } else {
        // Screen x and y as two signed 10.2 halves.
        screenPos[target].x = float(int(b) >> 16) / 4.0;
        screenPos[target].y = float(int(b << 16) >> 16) / 4.0;
    }
}

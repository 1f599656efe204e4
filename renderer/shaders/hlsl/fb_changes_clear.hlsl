// Resets the changed-pixel counter before a compare pass.
[[vk::binding(0, 0)]] RWStructuredBuffer<uint> gOutputCount : register(u0);

[numthreads(1, 1, 1)]
void CSMain(uint3 coord : SV_DispatchThreadID) {
    gOutputCount[0] = 0;
}

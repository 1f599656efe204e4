// Keeps the GPU busy while the renderer idles; does nothing.
[numthreads(1, 1, 1)]
void CSMain() {
}

// The array conversion, included once per instruction set inside that build's namespace.

void FloatBytesToEngineSamples(const uint8_t* __restrict floatBytes, size_t count, int16_t* __restrict samples) {
    for (size_t i = 0; i < count; ++i) {
        float sample = 0.0f;
        std::memcpy(&sample, floatBytes + i * sizeof(float), sizeof(float));
        samples[i] = KovraFormats::FloatToEngineSample(sample);
    }
}

// What every build of the array conversion shares, included once per instruction set inside
// that build's namespace: the scalar rule for the samples after the last whole register.
// Each build's registers apply the same rule in this order, which gives the scalar rule's
// results exactly: NaN to 0; scale by full scale (32767); clamp to plus or minus full scale;
// add a half with the sample's sign; truncate. Scaling before clamping and rounding on the
// signed value are exact because float rounding is monotonic and symmetric, and full scale is
// a float.

static inline void ConvertRemaining(const uint8_t* floatBytes, size_t from, size_t count, int16_t* samples) {
    for (size_t i = from; i < count; ++i) {
        float sample = 0.0f;
        std::memcpy(&sample, floatBytes + i * sizeof(float), sizeof(float));
        samples[i] = KovraFormats::FloatToEngineSample(sample);
    }
}

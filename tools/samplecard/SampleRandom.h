#pragma once

#include <QtGlobal>

// A small seeded generator (xorshift32 fed through a splitmix step) with its own range
// mapping: the standard distributions differ between library versions, cards must not.
class SampleRandom {
public:
    explicit SampleRandom(quint32 seed)
    {
        quint64 z = quint64(seed) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        m_state = quint32(z ^ (z >> 31)) | 1u;
    }

    quint32 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Uniform in [0, n) for n > 0 (the slight modulo bias does not matter here).
    int below(int n) { return int(next() % quint32(n)); }
    // Uniform in [low, high].
    int range(int low, int high) { return low + below(high - low + 1); }
    double unit() { return double(next() >> 8) / double(1u << 24); }

private:
    quint32 m_state;
};

// A keyframed scalar curve with LightWave's key shapes and out-of-range
// behaviours, and its binary "ENVL" layout.
#pragma once

#include "core/Object.h"
#include "scene/EnvelopeKey.h"

#include <cstdint>
#include <iosfwd>

class Envelope : public Object {
public:
    enum Behaviour {
        RESET = 0,
        CONSTANT = 1,
        REPEAT = 2,
        OSCILLATE = 3,
        OFFSET_REPEAT = 4,
        LINEAR = 5,
    };

    // Size of one key in the binary layout: ten 4-byte fields.
    static constexpr int KEY_BYTES = 40;
    static constexpr int HEADER_BYTES = 20;

    Envelope() = default;
    ~Envelope() override;

    // Takes ownership and inserts behind every key of equal or smaller time.
    // False only for a null key.
    bool addKey(EnvelopeKey* key);
    bool addKey(const EnvelopeKey& key) { return addKey(new EnvelopeKey(key)); }

    float evaluate(float time) const;

    // Reads one envelope and adds its keys to the ones already here. False,
    // with the envelope unchanged, for a wrong magic, a key count of 0 or
    // less, or a stream that ends before the last key.
    bool read(std::istream& stream);
    // False when the stream refused the bytes.
    bool write(std::ostream& stream) const;

    int keyCount() const { return count; }
    EnvelopeKey* firstKey() const { return first; }
    EnvelopeKey* lastKey() const { return last; }

    int32_t tag = 0;
    int32_t preBehaviour = CONSTANT;
    int32_t postBehaviour = CONSTANT;

private:
    int count = 0;
    EnvelopeKey* first = nullptr;
    EnvelopeKey* last = nullptr;
};

// The modes of a serialization walk: the same routine measures, writes or
// reads a record, so that measured and written lengths always agree.
#pragma once

enum SerializeMode : int {
    SERIALIZE_IN_PLACE = 1,
    SERIALIZE_MEASURE = 2,
    SERIALIZE_WRITE = 4,
    SERIALIZE_READ = 8,
    SERIALIZE_FREE = 16,
    SERIALIZE_MEASURE_WRITE = SERIALIZE_MEASURE | SERIALIZE_WRITE,
    SERIALIZE_READ_IN_PLACE = SERIALIZE_READ | SERIALIZE_IN_PLACE,
};

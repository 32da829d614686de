// Serialization speed: a FieldsConfig record and a 1,000-element operand array.
#include "serialize.h"

#include <benchmark/benchmark.h>
#include <vector>

static void BM_FieldsConfigWrite(benchmark::State& state) {
    FieldsConfig config;
    for (int i = 0; i < FieldsConfig::VALUE_COUNT; ++i) config.values[i] = i;
    for (auto _ : state) benchmark::DoNotOptimize(serializeRecord(config));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldsConfigWrite);

static void BM_FieldsConfigRead(benchmark::State& state) {
    auto wire = serializeRecord(FieldsConfig{});
    FieldsConfig config;
    for (auto _ : state) benchmark::DoNotOptimize(deserializeRecord(wire->m_data, wire->m_length, config));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldsConfigRead);

// 1,000 operands: scalar numbers with an immediate code every tenth slot.
struct Operands {
    std::vector<ProgramValue> values;
    std::vector<RpnOperand> operands;
    Operands() : values(1000), operands(1000) {
        for (int i = 0; i < 1000; ++i) {
            values[size_t(i)].numbers = {double(i)};
            operands[size_t(i)] = i % 10 == 0 ? RpnOperand{3, nullptr} : RpnOperand{0, &values[size_t(i)]};
        }
    }
};

static void BM_OperandArrayWrite(benchmark::State& state) {
    Operands o;
    for (auto _ : state) {
        auto array = serializeRpnArguments(o.operands.data(), 1000);
        benchmark::DoNotOptimize(serializeToBuffer(*array));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OperandArrayWrite);

static void BM_OperandArrayReadBack(benchmark::State& state) {
    Operands o;
    auto wire = serializeToBuffer(*serializeRpnArguments(o.operands.data(), 1000));
    for (auto _ : state) {
        SerializeArray array;
        array.readInPlace(wire->m_data, wire->m_length);
        benchmark::DoNotOptimize(deserializeRpnArguments(array, o.operands.data(), 1000));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OperandArrayReadBack);

// The JSON reader and writer against two widely used JSON libraries, on a
// typical queue script and on a 1 MB array of script fields. Every library
// starts from the file's bytes in memory (UTF-8), builds its tree and writes
// it back to text; our reader takes UTF-16 text, so the decoding of the
// bytes is part of our measured time.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "core/Encoding.h"
#include "json/Json.h"

namespace {

using namespace dar;

// One field of a queue script.
std::string Campo(int i) {
  static const char* const kTipos[] = {"I", "S", "F", "D", "S"};
  const std::string n = std::to_string(i);
  // The five kinds of field repeat by i % 5: integer, text with an escaped accented letter,
  // decimal with a comma, date, and empty text. For i = 7, case 2 gives name PPRECO7 and value
  // "17,90"; for i = 5, case 0 gives PCODIGO5 with value "523".
  switch (i % 5) {
    case 0: return R"({"nome":"PCODIGO)" + n + R"(","tipo":"I","valor":")" + n + R"(23"})";
    case 1: return R"({"nome":"PDESCRICAO)" + n + R"(","tipo":"S","valor":"CAMISETA ALGOD\u00c3O AZUL )" + n + R"("})";
    case 2: return R"({"nome":"PPRECO)" + n + R"(","tipo":"F","valor":"1)" + n + R"(,90"})";
    case 3: return R"({"nome":"PDATA)" + n + R"(","tipo":"D","valor":"05.03.2024 14:07:09"})";
    // Only this case reads kTipos, and only where i % 5 is 4, so its type is always "S".
    default: return std::string(R"({"nome":"POBS)") + n + R"(","tipo":")" + kTipos[i % 5] + R"(","valor":""})";
  }
}

// The statement names :PCODIGO0 to :POBS4, the fields that Campo(0) to Campo(4) produce.
const std::string kSql =
    R"json({"nome":"SQLVELMORAOFFLINE","tipo":"S","valor":"UPDATE OR INSERT INTO PRODUTO (CODIGO, DESCRICAO, PRECO, DATAALTERACAO, OBS) VALUES (:PCODIGO0, :PDESCRICAO1, :PPRECO2, :PDATA3, :POBS4) MATCHING (CODIGO)"})json";

// A queue script of 16 fields and the statement, as its file holds it.
std::string Script() {
  std::string s = "[";
  // Each field is followed by a comma and CR LF, and the statement closes the array, so the script
  // has 17 elements.
  for (int i = 0; i < 16; ++i) s += Campo(i) + ",\r\n";
  return s + kSql + "]";
}

// An array of script fields of at least 1 MB.
std::string OneMegabyte() {
  std::string s = "[";
  // Fields are appended until the text reaches 1 << 20 = 1,048,576 bytes, so the input passes 1 MB
  // by up to one field plus the statement. The numbering runs on, which keeps every name distinct.
  for (int i = 0; s.size() < (1 << 20); ++i) s += Campo(i) + ",\r\n";
  return s + kSql + "]";
}

// Both inputs are built once, on the first call, and that call comes before any timed loop. Any
// argument other than 0 selects the 1 MB input.
const std::string& Input(int which) {
  static const std::string script = Script();
  static const std::string big = OneMegabyte();
  return which == 0 ? script : big;
}

// Throughput is iterations times the input's byte size; for example, 1,000 iterations of the 1 MB
// input count as about 1 GB. Generate runs are also measured against the input's size, not their
// output's.
void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "script" : "1MB");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Input(static_cast<int>(state.range(0))).size()));
}

// ---------------------------------------------------------------- ours

void Dar_Parse(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The UTF-8 to UTF-16 decoding sits inside the loop, so it counts toward our time.
    TJsonNode tree = TJson::ParseText(Utf8ToUtf16(bytes));
    benchmark::DoNotOptimize(tree.get());
  }
  Label(state);
}

void Dar_Generate(benchmark::State& state) {
  // The tree is parsed once, outside the loop, so only the writing is timed. The output stays
  // UTF-16 and is not encoded back to UTF-8.
  const TJsonNode tree = TJson::ParseText(Utf8ToUtf16(Input(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    std::u16string text = TJson::GenerateText(tree.get());
    benchmark::DoNotOptimize(text.data());
  }
  Label(state);
}

void Dar_RoundTrip(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TJsonNode tree = TJson::ParseText(Utf8ToUtf16(bytes));
    std::u16string text = TJson::GenerateText(tree.get());
    benchmark::DoNotOptimize(text.data());
  }
  Label(state);
}

// ---------------------------------------------------------------- RapidJSON (DOM)

void RapidJson_Parse(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The document is built inside the loop, so its allocation is timed, just as our tree's is.
    // Parse errors are not checked.
    rapidjson::Document d;
    d.Parse(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(&d);
  }
  Label(state);
}

// The writer produces compact text, which is copied into a std::string so that each library
// returns text it owns.
std::string RapidJsonText(const rapidjson::Document& d) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  d.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

void RapidJson_Generate(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  rapidjson::Document d;
  d.Parse(bytes.data(), bytes.size());
  for (auto _ : state) {
    std::string text = RapidJsonText(d);
    benchmark::DoNotOptimize(text.data());
  }
  Label(state);
}

void RapidJson_RoundTrip(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(bytes.data(), bytes.size());
    std::string text = RapidJsonText(d);
    benchmark::DoNotOptimize(text.data());
  }
  Label(state);
}

// ---------------------------------------------------------------- nlohmann/json

void Nlohmann_Parse(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // nlohmann's parse throws on malformed input, which would end the run.
    nlohmann::json j = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(&j);
  }
  Label(state);
}

void Nlohmann_Generate(benchmark::State& state) {
  const nlohmann::json j = nlohmann::json::parse(Input(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // dump() without an indent writes compact text, the same as the RapidJSON Writer.
    std::string text = j.dump();
    benchmark::DoNotOptimize(text.data());
  }
  Label(state);
}

void Nlohmann_RoundTrip(benchmark::State& state) {
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(bytes);
    std::string text = j.dump();
    benchmark::DoNotOptimize(text.data());
  }
  Label(state);
}

}  // namespace

// Side by side: per input, the three libraries for each step.
BENCHMARK(Dar_Parse)->Arg(0)->Arg(1);
// Argument 0 is the script and argument 1 is the 1 MB array, so each library runs on both inputs.
BENCHMARK(RapidJson_Parse)->Arg(0)->Arg(1);
BENCHMARK(Nlohmann_Parse)->Arg(0)->Arg(1);
BENCHMARK(Dar_Generate)->Arg(0)->Arg(1);
BENCHMARK(RapidJson_Generate)->Arg(0)->Arg(1);
BENCHMARK(Nlohmann_Generate)->Arg(0)->Arg(1);
BENCHMARK(Dar_RoundTrip)->Arg(0)->Arg(1);
BENCHMARK(RapidJson_RoundTrip)->Arg(0)->Arg(1);
BENCHMARK(Nlohmann_RoundTrip)->Arg(0)->Arg(1);

BENCHMARK_MAIN();

// bench_accuracy [DIR]: every annotated record of DIR through the pipeline of both flavours; one
// table of beat scores and interval figures. Without DIR: $CARDILO_ECG_DATA, else the shared ECG
// folder beside the checkout (../shared/data/ecg), else /work/shared/data/ecg.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "record_accuracy.h"

namespace {

using namespace cardilo;
using accuracy::RecordFiles;

// One data-folder record: its file stem and its sample rate in samples per second. The rate goes
// into RecordFiles unchanged.
struct Known {
  const char* name;
  double rate;
};
// These are the records scored, in table order. Each needs NAME.i16 and NAME.beats.tsv in the data
// folder. A file that cannot be read ends the whole run through the handler in main.
constexpr Known kRecords[] = {
    {"mitdb_100", 360}, {"mitdb_105", 250},     {"mitdb_207", 360},     {"mitdb_208", 360},
    {"svdb_800", 128},  {"qtdb_sel16265", 250}, {"qtdb_sel16273", 250},
};

// Formats to one decimal place, so 869.38 prints as 869.4.
std::string Figure(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// "detected / reference" of one figure, "-" where the analysis had too few intervals.
template <class Get>
std::string Pair(const accuracy::RecordResult& r, Get get) {
  // Each side is checked on its own, so a row can show a figure for the detected beats and "-" for
  // the reference, or the other way round.
  return (r.detected ? get(*r.detected) : std::string("-")) + " / " +
         (r.reference ? get(*r.reference) : std::string("-"));
}

// Runs the whole record through flavour F and prints one row of the table. Se and +P are
// percentages with two decimals: tp 422 and fn 1 give 422 / 423 = 99.76.
template <core::Flavor F>
void PrintRow(const RecordFiles& record, const char* flavour) {
  const accuracy::RecordResult r = accuracy::RunRecord<F>(record);
  const accuracy::Scores& s = r.scores;
  std::printf("| %s | %s | %d | %d | %d | %d | %.2f | %.2f | %s | %s | %s | %s | %s |\n",
              record.name.c_str(), flavour, s.reference, s.tp, s.fn, s.fp, s.Se(), s.PlusP(),
              Pair(r, [](const auto& i) { return Figure(i.RRNN); }).c_str(),
              Pair(r, [](const auto& i) { return Figure(i.SDNN); }).c_str(),
              Pair(r, [](const auto& i) { return std::to_string(i.pulse); }).c_str(),
              Pair(r, [](const auto& i) { return std::to_string(i.pars); }).c_str(),
              Pair(r, [](const auto& i) { return std::to_string(i.fsIndex); }).c_str());
  // Flushing after each row shows finished records while later records still run. It also puts
  // them on stdout before any error a later record writes to stderr.
  std::fflush(stdout);
}

}  // namespace

// Chooses the data folder in this order: the first argument as given, then a non-empty
// CARDILO_ECG_DATA, then the first of the build-time folder and /work/shared/data/ecg that exists.
std::filesystem::path DataDir(int argc, char** argv) {
  if (argc > 1) return argv[1];
  // An empty variable counts as unset.
  if (const char* env = std::getenv("CARDILO_ECG_DATA"); env != nullptr && env[0] != '\0') return env;
  for (const char* dir : {CARDILO_ECG_DATA_DIR, "/work/shared/data/ecg"})
    if (std::filesystem::is_directory(dir)) return dir;
  // When neither folder exists, the build-time path is still returned, so the first file read
  // fails with a message that names the path.
  return CARDILO_ECG_DATA_DIR;
}

int main(int argc, char** argv) {
  const std::filesystem::path dir = DataDir(argc, argv);
  // kLearningMs is 300,000, which prints as 300 s.
  std::printf("Beats matched within %.0f ms; the first %.0f s of each record are not scored. "
              "Figures: detected / reference.\n\n",
              accuracy::kMatchWindowMs, accuracy::kLearningMs / 1000.0);
  std::printf("| record | flavour | reference beats | TP | FN | FP | Se %% | +P %% | RRNN ms | "
              "SDNN ms | pulse | PARS | FS index |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  // Any exception stops the table at the record that raised it and exits with 1. Rows already
  // printed stay on stdout.
  try {
    for (const Known& k : kRecords) {
      const std::string name = k.name;
      // Both files take the record's name, for example mitdb_100.i16 and mitdb_100.beats.tsv.
      const RecordFiles record{name, dir / (name + ".i16"), dir / (name + ".beats.tsv"), k.rate};
      // Each record runs through both flavours in turn, the linux row first.
      PrintRow<core::kLinuxFlavor>(record, "linux");
      PrintRow<core::kWindowsFlavor>(record, "windows");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_accuracy: %s\n", e.what());
    return 1;
  }
  return 0;
}

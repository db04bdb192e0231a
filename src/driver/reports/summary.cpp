#include "driver/reports/summary.h"

#include <string_view>

namespace lumquist {

namespace {

void appendCount(std::string& out, std::size_t count, std::string_view noun, std::string_view rest) {
  out.append(std::to_string(count));
  if (!noun.empty()) {
    out.push_back(' ');
    out.append(noun);
    if (count != 1) out.push_back('s');
  }
  out.append(rest);
}

}  // namespace

RunCounts& RunCounts::operator+=(const RunCounts& other) {
  filesTakenApart += other.filesTakenApart;
  filesNotLoaded += other.filesNotLoaded;
  outputsWritten += other.outputsWritten;
  outputsSkipped += other.outputsSkipped;
  outputsFailed += other.outputsFailed;
  return *this;
}

std::string formatSummary(const RunCounts& counts, bool listing) {
  std::string out = "lumquist: ";
  appendCount(out, counts.filesTakenApart, "file", listing ? " listed, " : " taken apart, ");
  appendCount(out, counts.filesNotLoaded, "", listing ? " not loaded\n" : " not loaded; ");
  if (listing) return out;
  appendCount(out, counts.outputsWritten, "output", " written, ");
  appendCount(out, counts.outputsSkipped, "", " skipped as existing, ");
  appendCount(out, counts.outputsFailed, "", " failed\n");
  return out;
}

}  // namespace lumquist

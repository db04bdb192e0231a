#include "driver/save_report.h"

namespace lumquist {

void reportSaved(std::string& out, RunCounts& counts, bool verbose, std::string_view progress, std::string_view path) {
  ++counts.outputsWritten;
  if (!verbose) return;
  out.append(progress);
  out.append(path);
  out.append("...done.\n");
}

void reportExisting(std::string& out, RunCounts& counts, bool verbose, std::string_view path) {
  ++counts.outputsSkipped;
  if (!verbose) return;
  out.append(path);
  out.append(" already exists, not overwriting\n");
}

void reportFailure(std::string& out, RunCounts& counts, bool verbose, std::string_view progress,
                   std::string_view path, std::string_view message) {
  ++counts.outputsFailed;
  if (verbose) {
    out.append(progress);
    out.append(path);
    out.append("...error!\n");
  }
  out.append("Error while saving ");
  out.append(path);
  out.append("\n");
  out.append(message);
  out.append("\n");
}

}  // namespace lumquist

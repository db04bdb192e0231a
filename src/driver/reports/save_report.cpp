#include "driver/reports/save_report.h"

#include "driver/outputs/output_folder.h"

namespace lumquist {

void reportSaved(Report& report, bool verbose, std::string_view progress, std::string_view path) {
  ++report.counts.outputsWritten;
  if (!verbose) return;
  report.out.append(progress);
  report.out.append(path);
  report.out.append("...done.\n");
}

void reportExisting(Report& report, bool verbose, std::string_view path) {
  ++report.counts.outputsSkipped;
  if (!verbose) return;
  report.out.append(path);
  report.out.append(" already exists, not overwriting\n");
}

void reportFailure(Report& report, bool verbose, std::string_view progress, std::string_view path,
                   std::string_view message) {
  ++report.counts.outputsFailed;
  std::string& out = report.out;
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

void reportFolderFailure(Report& report, std::string_view folder, int error) {
  const std::string line = folderFailureLine(folder, error);
  report.folderNotices.push_back(Report::FolderNotice{report.out.size(), line.size(), std::string(folder)});
  report.out.append(line);
}

void dropRepeatedNotices(Report& report, std::set<std::string, std::less<>>& noted) {
  std::size_t cut = 0;  // bytes of `out` taken out so far, in front of the next line
  for (const Report::FolderNotice& notice : report.folderNotices) {
    if (noted.insert(notice.folder).second) continue;
    report.out.erase(notice.at - cut, notice.length);
    cut += notice.length;
  }
  report.folderNotices.clear();
}

}  // namespace lumquist

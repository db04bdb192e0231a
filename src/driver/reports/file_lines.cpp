#include "driver/reports/file_lines.h"

#include <system_error>

#include <lumquist/container/result_messages.h>

namespace lumquist {

namespace {

constexpr std::string_view kLoadFailureLine = "Error parsing file, skipping: ";
constexpr std::string_view kFolderWithoutRecursionLine = "Skipping folder (use -r to walk it): ";
constexpr std::string_view kFolderWithoutRecursionProblem = "Is a folder (use -r to walk it)";
constexpr std::string_view kUnreadableFolderProblem = "Can't read the folder: ";
constexpr std::string_view kUnreadableFolderLine = "Error reading folder, skipping: ";

std::string errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

void appendLoadFailure(std::string& out, ResultCode code, std::string_view path) {
  out.append(resultMessage(code));
  out.push_back('\n');
  out.append(kLoadFailureLine);
  out.append(path);
  out.push_back('\n');
}

void appendFolderReport(std::string& out, WorkItem::Kind kind, std::string_view path, int error) {
  switch (kind) {
    case WorkItem::Kind::file: return;
    case WorkItem::Kind::folderWithoutRecursion:
      out.append(kFolderWithoutRecursionLine);
      break;
    case WorkItem::Kind::unreadableFolder:
      out.append(folderProblem(kind, error));
      out.push_back('\n');
      out.append(kUnreadableFolderLine);
      break;
  }
  out.append(path);
  out.push_back('\n');
}

std::string folderProblem(WorkItem::Kind kind, int error) {
  switch (kind) {
    case WorkItem::Kind::file: break;
    case WorkItem::Kind::folderWithoutRecursion: return std::string(kFolderWithoutRecursionProblem);
    case WorkItem::Kind::unreadableFolder: return std::string(kUnreadableFolderProblem) + errorText(error);
  }
  return {};
}

}  // namespace lumquist

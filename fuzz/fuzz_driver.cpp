// Fuzz target: the command-line program, run as a user runs it, on a fuzzed
// file with fuzzed options, in a temporary folder of its own.
//
// The input's layout, its option rows and argument shapes: driver_input.h.
//
// The folder is made once per process and emptied before every run; the file
// is written into it and the program writes its outputs with -o into it (a
// later -o would replace ours, so no row holds one). Standard output and
// error go to /dev/null for the call; sanitizer reports still reach the real
// standard error. After the run, what must hold whatever the input: the exit
// status is 0 or 1, and 1 when the file cannot be loaded; the input file is
// unchanged; the folder holds the inputs and the outputs' names and nothing
// else (no temporary left behind), and no output name appears outside it;
// with -P, a loadable file's primary image is written whole; with -l nothing
// is written at all.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <lumquist/image/digita_image.h>

#include "driver/driver.h"

#include "driver_input.h"
#include "require.h"

using namespace lumquist;
namespace fs = std::filesystem;

// Sends sanitizer reports to a descriptor other than 2; present only in a
// sanitized build.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

using fuzz::kOptionRows;
using fuzz::Shape;

constexpr std::string_view kStem = "photo";
// Every output name of a file with the stem above.
constexpr std::string_view kOutputSuffixes[] = {"_p.jpg", ".txt", ".properties", ".json",
                                                "_s.jpg", "_t.rgb", "_t.png", ".wav"};

struct Process {
  fs::path folder;
  int devNull = -1;
  int savedOut = -1;
  int savedErr = -1;
};
Process gProcess;

constexpr int kDriverSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeFolder() {
  std::error_code ec;
  fs::remove_all(gProcess.folder, ec);
}

void setUp() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lumquist-fuzz-driver-XXXXXX";
  require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
  gProcess.folder = fs::path(pattern);
  std::atexit(removeFolder);
  gProcess.devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  gProcess.savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  gProcess.savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  require(gProcess.devNull >= 0 && gProcess.savedOut >= 0 && gProcess.savedErr >= 0, "descriptors for the quiet run");
  if (__sanitizer_set_report_fd != nullptr) {
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(gProcess.savedErr)));
  }
}

void emptyFolder() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(gProcess.folder, ec)) fs::remove_all(entry.path(), ec);
  require(!ec && fs::is_empty(gProcess.folder, ec), "the folder is emptied");
}

void writeFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  require(static_cast<bool>(out), "the input file is written");
}

bool readFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(in);
}

// The program with its output on /dev/null and the signal handlers it installs
// taken back afterwards, so that the fuzzer keeps its own.
int runQuietly(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::array<struct sigaction, std::size(kDriverSignals)> handlers{};
  for (std::size_t i = 0; i < handlers.size(); ++i) ::sigaction(kDriverSignals[i], nullptr, &handlers[i]);
  std::fflush(stdout);
  ::dup2(gProcess.devNull, STDOUT_FILENO);
  ::dup2(gProcess.devNull, STDERR_FILENO);
  const int status = runDriver(static_cast<int>(arguments.size()), argv.data());
  std::fflush(stdout);
  ::dup2(gProcess.savedOut, STDOUT_FILENO);
  ::dup2(gProcess.savedErr, STDERR_FILENO);
  for (std::size_t i = 0; i < handlers.size(); ++i) ::sigaction(kDriverSignals[i], &handlers[i], nullptr);
  return status;
}

bool isOutputName(const std::string& name) {
  if (name == "index.html" || name == ".gallery.jsonl") return true;  // the gallery's page and record
  if (name.size() <= kStem.size() || name.compare(0, kStem.size(), kStem) != 0) return false;
  const std::string_view suffix = std::string_view(name).substr(kStem.size());
  return std::find(std::begin(kOutputSuffixes), std::end(kOutputSuffixes), suffix) != std::end(kOutputSuffixes);
}

// Outputs only in the output folder (none at all when `outputsAllowed` is
// false); elsewhere only what the shape put there.
void checkFolder(const fs::path& outputs, const std::vector<fs::path>& placed, bool outputsAllowed) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(gProcess.folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& path = it->path();
    if (std::find(placed.begin(), placed.end(), path) != placed.end()) continue;
    if (outputsAllowed && path.parent_path() == outputs && isOutputName(path.filename().string()) &&
        !it->is_directory(ec)) {
      continue;
    }
    std::fprintf(stderr, "unexpected entry %s\n", path.c_str());
    require(false, "the folder holds the inputs and the outputs' names only");
  }
  require(!ec, "the folder can be walked");
  // Where an output path formed without its folder would land.
  for (const fs::path& elsewhere : {gProcess.folder.parent_path(), fs::path(".")}) {
    for (const std::string_view suffix : kOutputSuffixes) {
      const fs::path stray = elsewhere / (std::string(kStem) + std::string(suffix));
      require(!fs::exists(fs::symlink_status(stray, ec)), "no output outside the folder");
    }
  }
}

bool hasOption(const std::vector<std::string>& options, std::string_view option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// -P, or no extraction letter at all.
bool selectsPrimary(const std::vector<std::string>& options) {
  const auto has = [&](std::string_view option) { return hasOption(options, option); };
  return has("-P") || !(has("-I") || has("-S") || has("-T") || has("-A"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::kHeaderSize) return 0;
  const auto shape = static_cast<Shape>((data[0] & 0x7u) % fuzz::kShapeCount);
  const bool optionsLast = (data[0] & 0x8u) != 0;
  const std::uint32_t mask = data[1] | (std::uint32_t{data[2]} << 8) | (std::uint32_t{data[3]} << 16);
  const std::uint8_t* file = data + fuzz::kHeaderSize;
  const std::size_t fileSize = size - fuzz::kHeaderSize;

  emptyFolder();
  const fs::path& folder = gProcess.folder;
  const bool ownFolder = shape != Shape::namedLikeReport;
  const fs::path outputs = ownFolder ? folder / "out" : folder;
  const fs::path input = folder / (std::string(kStem) + (shape == Shape::namedLikeReport ? ".txt" : ".jpg"));
  std::vector<fs::path> placed{input};
  writeFile(input, file, fileSize);
  std::error_code ec;
  if (ownFolder) {
    fs::create_directory(outputs, ec);
    require(!ec, "the output folder is made");
    placed.push_back(outputs);
  }
  if (shape == Shape::linkedOutput) {
    const fs::path link = outputs / (std::string(kStem) + "_p.jpg");
    fs::create_symlink(input, link, ec);
    require(!ec, "the link is made");
    placed.push_back(link);
  }

  std::vector<std::string> options;
  for (std::size_t row = 0; row < std::size(kOptionRows); ++row) {
    if ((mask & (1u << row)) == 0) continue;
    options.emplace_back(kOptionRows[row].option);
    if (!kOptionRows[row].argument.empty()) options.emplace_back(kOptionRows[row].argument);
  }
  options.emplace_back("-o");
  options.emplace_back(outputs.string());
  std::vector<std::string> files{input.string()};
  if (shape == Shape::twice) files.push_back(input.string());
  if (shape == Shape::thenMissing) files.push_back((folder / "missing.jpg").string());

  std::vector<std::string> arguments{"lumquist"};
  const auto& first = optionsLast ? files : options;
  const auto& second = optionsLast ? options : files;
  arguments.insert(arguments.end(), first.begin(), first.end());
  arguments.insert(arguments.end(), second.begin(), second.end());
  const int status = runQuietly(arguments);

  require(status == 0 || status == 1, "the exit status is 0 or 1");
  if (shape == Shape::thenMissing) require(status == 1, "a missing file shows in the exit status");
  std::vector<std::uint8_t> after;
  require(readFile(input, after) && std::equal(after.begin(), after.end(), file, file + fileSize),
          "the input is never modified");
  // A listing ignores the extraction options and writes nothing.
  const bool listing = hasOption(options, "-l");
  checkFolder(outputs, placed, !listing);

  DigitaImage image;
  if (image.loadFromBytes(ByteView(file, fileSize), input.string()) != RESULT_OK) {
    require(status == 1, "a file that cannot be loaded shows in the exit status");
    return 0;
  }
  if (!listing && selectsPrimary(options) && shape != Shape::linkedOutput) {
    ByteView primary;
    require(image.getPrimaryImage(primary) == RESULT_OK, "a loaded image has a primary image");
    std::vector<std::uint8_t> written;
    require(readFile(outputs / (std::string(kStem) + "_p.jpg"), written) &&
                std::equal(written.begin(), written.end(), primary.begin(), primary.end()),
            "the primary image is written whole");
  }
  return 0;
}

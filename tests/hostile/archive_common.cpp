#include "archive_common.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <lumquist/image/digita_image.h>

#include "fixtures/digita_file.h"
#include "fixtures/posix/syscall_faults.h"
#include "fixtures/temp_dir.h"

namespace lumquist::hostile {

const Outputs& referenceOutputs() {
  static const Outputs outputs = [] {
    const fixtures::DigitaFile built = fixtures::buildDigitaFile();
    Outputs o{built.bytes,
              {{"_p.jpg", built.expectedPrimary},
               {"_s.jpg", built.expectedScreenNail},
               {"_t.rgb", built.expectedThumbnail},
               {".wav", built.expectedAudio}}};
    DigitaImage image;
    fixtures::TempDir dir;
    if (image.loadFromBytes(built.bytes, "photo.jpg") != RESULT_OK ||
        image.saveImageInfo(dir.file("photo.txt"), 0) != RESULT_OK) {
      ADD_FAILURE() << "the reference report cannot be written";
    }
    o.bySuffix[".txt"] = dir.readFile("photo.txt").value_or(Bytes{});
    return o;
  }();
  return outputs;
}

std::vector<std::string> temporariesIn(const Tree& tree) {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : tree) {
    const std::string base = fs::path(path).filename().string();
    if (base.rfind(".lumquist-", 0) == 0) names.push_back(path);
  }
  return names;
}

std::string findStrace() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) {
      const bool traces = fixtures::runProgram(candidate, {"-f", "-qq", "-o", "/dev/null", "/bin/true"}, "/").exitStatus == 0;
      return traces ? candidate : std::string();
    }
    start = end + 1;
  }
  return {};
}

bool syscallFaultsWork() {
  return fixtures::runProgram("/bin/true", {}, "/", {.faults = fixtures::kNoTmpfile}).exitStatus == 0;
}

std::vector<std::string> underStrace(const std::string& strace) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  return {strace, "-f", "-qq", "-E", "ASAN_OPTIONS=" + options};
}

}  // namespace lumquist::hostile

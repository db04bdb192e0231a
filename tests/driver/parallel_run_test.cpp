// The blocks of an archive run together: a tree walked, every file taken
// apart by several workers, each with its own DigitaImage, outputs written
// into sub-folders made on demand. The run must leave the same files and
// give the same text at one job and at many; under ThreadSanitizer it also
// shows that the library keeps no state that two images share.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/thumbnail_png.h>

#include "driver/plan/file_walk.h"
#include "driver/run/item_result.h"
#include "driver/reports/listing.h"
#include "driver/run/ordered_executor.h"
#include "driver/plan/names.h"
#include "driver/reports/file_lines.h"
#include "driver/outputs/output_folder.h"
#include "driver/reports/result_messages.h"
#include "driver/plan/work_plan.h"
#include "fixtures/digita_file.h"
#include "fixtures/host_path.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

namespace fx = lumquist::fixtures;

struct Worker {
  DigitaImage image;
  OutputFolder folder;
};

using Save = ResultCode (*)(DigitaImage&, const OutputTarget&);

constexpr struct {
  std::string_view suffix;
  Save save;
} kSaves[] = {
    {"_p.jpg", [](DigitaImage& i, const OutputTarget& t) { return i.savePrimaryImage(t, CreateMode::exclusive); }},
    {".txt", [](DigitaImage& i, const OutputTarget& t) { return i.saveImageInfo(t, 0, CreateMode::exclusive); }},
    {".json", [](DigitaImage& i, const OutputTarget& t) { return i.saveImageInfo(t, ReportForm::json, CreateMode::exclusive); }},
    {"_s.jpg", [](DigitaImage& i, const OutputTarget& t) { return i.saveScreenNail(t, CreateMode::exclusive); }},
    {"_t.rgb", [](DigitaImage& i, const OutputTarget& t) { return i.saveThumbnail(t, CreateMode::exclusive); }},
    {"_t.png", [](DigitaImage& i, const OutputTarget& t) { return i.saveThumbnailPng(t, CreateMode::exclusive); }},
    {".wav", [](DigitaImage& i, const OutputTarget& t) { return i.saveAudio(t, CreateMode::exclusive); }},
};

void takeApart(Worker& worker, const WorkItem& item, const std::string& outputDirectory, ItemResult& result) {
  if (item.kind() != WorkItem::Kind::file) {
    appendFolderReport(result.out, item);
    result.counts.filesNotLoaded = 1;
    return;
  }
  if (const ResultCode loaded = worker.image.load(item.path()); loaded != RESULT_OK) {
    result.out += std::string(resultMessage(loaded)) + "\nError parsing file, skipping: " + item.path() + "\n";
    result.counts.filesNotLoaded = 1;
    return;
  }
  result.counts.filesTakenApart = 1;
  ListingFacts facts;
  if (gatherListing(worker.image, facts) == RESULT_OK) appendListing(result.out, ListingForm::jsonLines, item.path(), facts);
  worker.folder.moveTo(outputDirectory, item.subFolder());
  for (const auto& output : kSaves) {
    if (output.suffix == ".wav" && !worker.image.hasAudio()) continue;
    const ResultCode code = output.save(worker.image, worker.folder.target(item.stem(), output.suffix));
    if (code == RESULT_OUTPUT_EXISTS) {
      ++result.counts.outputsSkipped;
    } else if (code != RESULT_OK) {
      result.out += "Error while saving " + worker.folder.outputPath() + "\n" + std::string(resultMessage(code)) + "\n";
      ++result.counts.outputsFailed;
    } else {
      ++result.counts.outputsWritten;
    }
  }
}

struct RunResult {
  std::string out;
  RunCounts counts;
  std::vector<std::string> files;
  std::vector<std::optional<fx::Bytes>> bytes;
};

RunResult run(const std::string& root, unsigned jobs) {
  fx::TempDir outDir;
  const std::string out = outDir.utf8();
  const std::string arguments[] = {fx::hostPath(root + "/A"), fx::hostPath(root + "/B"),
                                   fx::hostPath(root + "/missing.jpg")};
  const std::vector<std::string_view> views(std::begin(arguments), std::end(arguments));
  const WorkItems items = expandArguments(views, true, false).items;
  const std::vector<std::size_t> predecessors = sharedNamePredecessors(items);
  std::vector<Worker> workers(jobs);
  RunResult result;
  runInOrder<ItemResult>(
      items.size(), jobs, predecessors,
      [&](unsigned w, std::size_t i, ItemResult& r) { takeApart(workers[w], items[i], out, r); },
      [&](std::size_t, ItemResult& r) {
        result.out += r.out;
        result.counts += r.counts;
      },
      0, {}, std::chrono::microseconds{0});  // every worker at once: the race the test looks for
  result.files = outDir.listFiles();
  for (const std::string& file : result.files) result.bytes.push_back(outDir.readFile(file));
  // Paths in the text name the output folder, which differs between runs.
  for (std::size_t at; (at = result.out.find(out)) != std::string::npos;) result.out.replace(at, out.size(), "OUT");
  return result;
}

TEST(ParallelRun, ManyJobsLeaveTheFilesAndTheTextOfOne) {
  fx::TempDir tree;
  const std::string root = tree.utf8();
  for (const char* folder : {"A", "A/sub", "A/sub/deeper", "B", "B/sub"}) {
    ASSERT_TRUE(std::filesystem::create_directory(tree.path() / folder)) << folder;
  }
  // Files named alike in A and B write to the same outputs: A's must win.
  fx::Bytes firstPrimary;
  for (int i = 0; i < 12; ++i) {
    fx::DigitaFileRecipe recipe;
    recipe.withAudio = i % 3 != 0;
    recipe.primaryBody.push_back(static_cast<std::uint8_t>(i));  // each file's primary image its own
    const std::string name = "/DCP_" + std::to_string(1000 + i) + (i % 2 == 0 ? ".JPG" : ".jpg");
    const fx::DigitaFile inA = fx::buildDigitaFile(recipe);
    if (i == 0) firstPrimary = inA.expectedPrimary;
    fx::writeFile(root + "/A" + name, inA.bytes);
    fx::writeFile(root + "/A/sub" + name, inA.bytes);
    recipe.primaryBody.push_back(0xEE);
    if (i % 4 == 0) fx::writeFile(root + "/B" + name, fx::buildDigitaFile(recipe).bytes);
    if (i % 4 == 1) fx::writeFile(root + "/A/sub/deeper" + name, fx::buildDigitaFile(recipe).bytes);
    if (i % 4 == 2) fx::writeFile(root + "/B/sub" + name, fx::Bytes{0xFF, 0xD8, 0xFF, 0xD9});  // not a Digita file
  }

  const RunResult one = run(root, 1);
  // Taken apart: 12 in A, 12 in A/sub, 3 in A/sub/deeper, 3 in B. Not loaded:
  // 3 in B/sub and missing.jpg. Eight files in twelve have a sound note:
  // 6 or 7 outputs each; B's 20 are all there already.
  EXPECT_EQ(one.counts, (RunCounts{30, 4, 80 + 80 + 20, 20, 0}));
  const auto firstOutput = std::find(one.files.begin(), one.files.end(), "DCP_1000_p.jpg");
  ASSERT_NE(firstOutput, one.files.end());
  EXPECT_EQ(one.bytes[static_cast<std::size_t>(firstOutput - one.files.begin())], firstPrimary);
  EXPECT_NE(one.out.find("Error parsing file, skipping: " + fx::hostPath(root + "/B/sub/DCP_1002.JPG") + "\n"),
            std::string::npos);

  for (const unsigned jobs : {2u, 8u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    const RunResult many = run(root, jobs);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.counts, one.counts);
    EXPECT_EQ(many.files, one.files);
    EXPECT_TRUE(many.bytes == one.bytes);
  }
}

}  // namespace
}  // namespace lumquist

// The Python binding, lumquist._lumquist: a photo loaded through the library,
// its parts as Python objects and its outputs published by the program's own
// save code (the driver's table of outputs and its publication rules), so
// that every file is the program's bytes, named and published as the
// program does. lumquist/__init__.py wraps it; the error classes live there.
//
// The GIL is released while a file is read and parsed, while a part is
// encoded and while an output is written. One photo is one DigitaImage, not
// to be used from two threads at once: its mutex is taken only with the GIL
// released, so that no thread waits for it while holding the GIL.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lumquist/container/result_messages.h>
#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/thumbnail.h>
#include <lumquist/media/thumbnail_png.h>

#include "driver/options/options.h"
#include "driver/outputs/output_folder.h"
#include "driver/outputs/output_kinds.h"
#include "driver/outputs/publish.h"
#include "driver/plan/file_walk.h"
#include "driver/plan/input_files.h"
#include "driver/plan/names.h"
#include "driver/reports/file_lines.h"
#include "driver/reports/listing.h"
#include "imageinfo/report_rows.h"
#include "imageinfo/report_values.h"

namespace py = pybind11;

namespace {

using namespace lumquist;

// A failure on its way to Python: lumquist._errors.error_for makes the
// exception of the code's class. `kind` names a failure that is no result
// code's own ("folder": a folder the walk could not read).
struct Failure {
  ResultCode code;
  std::string message;
  std::string path;
  std::string kind;
};

// ERR_NOT_LOADED has no message of the program's: the program never asks
// a closed image for anything.
constexpr std::string_view kClosedMessage = "The photo is closed.";

Failure failureOf(ResultCode code, std::string_view path) {
  const std::string_view message = code == ERR_NOT_LOADED ? kClosedMessage : resultMessage(code);
  return Failure{code, std::string(message), std::string(path), {}};
}

// A path as Python's os.fsdecode gives it: bytes that are no UTF-8 kept as surrogates.
py::str pathText(std::string_view path) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// A str, bytes or os.PathLike argument as the bytes the system takes.
std::string fsPath(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

py::object pythonError(const Failure& failure) {
  const py::object path = failure.path.empty() ? py::object(py::none()) : py::object(pathText(failure.path));
  return py::module_::import("lumquist._errors").attr("error_for")(failure.code, failure.message, path, failure.kind);
}

py::bytes bytesOf(ByteView view) {
  return py::bytes(reinterpret_cast<const char*>(view.data()), view.size());
}

py::str textOf(std::string_view bytes) {
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// Everything a photo holds; shared with its thumbnail, whose PNG is made
// from the photo's marker block.
struct PhotoState {
  std::mutex lock;
  DigitaImage image;
  std::string path;       // as opened, or the walk's "DIR/sub/x.jpg"
  std::string subFolder;  // below a save's folder: the walk's, as the program's -r
  std::string stem;       // the outputs' base name
  std::shared_ptr<const InputFiles> inputs;  // no save replaces one of these
  ResultCode infoCode = ERR_NOT_LOADED;
  ImageInfo info;
  std::optional<CaptureTime> captured;
  ListingFacts facts;
};

// Reads and parses with the GIL released. Throws the load's failure.
void loadPhoto(PhotoState& state, const std::function<ResultCode(DigitaImage&)>& load) {
  ResultCode code = RESULT_OK;
  {
    py::gil_scoped_release released;
    std::lock_guard guard(state.lock);
    code = load(state.image);
    if (code == RESULT_OK) {
      state.infoCode = state.image.getImageInfo(state.info);
      state.image.getCaptureTime(state.captured);
      code = gatherListing(state.image, state.facts);
    }
  }
  if (code != RESULT_OK) throw failureOf(code, state.path);
}

class Thumbnail {
 public:
  std::int32_t width = 0;
  std::int32_t height = 0;
  py::object colourModel;
  py::bytes data;
  std::shared_ptr<PhotoState> photo;

  py::bytes toPng() const {
    std::vector<std::uint8_t> png;
    ResultCode code = RESULT_OK;
    std::string explanation;
    {
      py::gil_scoped_release released;
      std::lock_guard guard(photo->lock);
      ThumbnailLocation found;
      code = locateThumbnail(photo->image.markerBlock(), found);
      if (code == RESULT_OK) code = encodeThumbnailPng(found, png);
      // The program's line for a thumbnail it cannot write as a PNG.
      if (code != RESULT_OK) explanation = explainThumbnailPng(photo->image, code);
    }
    if (code != RESULT_OK) {
      Failure failure = failureOf(code, photo->path);
      if (!explanation.empty()) failure.message = explanation;
      throw failure;
    }
    return bytesOf(ByteView(png));
  }
};

struct ScreenNail {
  std::int32_t width = 0;
  std::int32_t height = 0;
  py::bytes data;
};

// Which outputs a save publishes and how, in the program's terms.
struct SaveChoice {
  bool overwrite = false;
  bool sync = false;
  bool exif = false;
  std::string report = "text";  // text, properties or json
  bool thumbnailPng = false;
};

DriverOptions optionsFor(std::string_view folder, const SaveChoice& choice) {
  DriverOptions options;
  options.outputDirectory = std::string(folder);
  options.overwrite = choice.overwrite;
  options.sync = choice.sync;
  options.exif = choice.exif;
  options.json = choice.report == "json";
  options.propertiesFormat = choice.report == "properties";
  return options;
}

// What came of one output.
struct Published {
  std::string path;
  Outcome outcome = Outcome::written;
  ResultCode code = RESULT_OK;
  std::string message;  // the program's line for a failure
};

// Publishes kOutputs[index] as the program's take-apart does, GIL released.
Published publishOutput(PhotoState& state, std::size_t index, const DriverOptions& options, OutputFolder& folder,
                        bool& lookFirst) {
  static const InputFiles kNoInputs{WorkItems{}};
  const OutputKind& output = kOutputs[index];
  const PublishRules rules{options, state.inputs ? *state.inputs : kNoInputs};
  Report report;
  Published result;
  result.outcome = publish(
      report, rules, folder, state.stem, output.suffixFor(options), output.progress, lookFirst,
      [&](const OutputTarget& target, OutputMode mode) {
        result.code = output.save(state.image, target, options, mode);
        return result.code;
      },
      [&](ResultCode code) {
        return output.explain != nullptr ? output.explain(state.image, code) : std::string_view{};
      });
  result.path = folder.outputPath();
  if (result.outcome == Outcome::lacking || result.outcome == Outcome::failed) {
    // The failure's message is the last line the program prints for it.
    std::string_view out = report.out;
    if (!out.empty() && out.back() == '\n') out.remove_suffix(1);
    result.message = std::string(out.substr(out.rfind('\n') + 1));
    if (result.code == RESULT_OK) result.code = ERR_INTERNAL;
  }
  return result;
}

std::size_t outputIndex(std::string_view suffix) {
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    if (kOutputs[i].suffix == suffix) return i;
  }
  throw std::logic_error("no such output");
}

class Photo {
 public:
  explicit Photo(std::shared_ptr<PhotoState> state) : state_(std::move(state)) {}

  py::str path() const { return pathText(state_->path); }
  py::str subFolder() const { return pathText(state_->subFolder); }
  py::str stem() const { return pathText(state_->stem); }
  bool hasSound() const { return state_->facts.soundBytes.has_value(); }

  py::object record() {
    if (!record_.is_none()) return record_;
    if (state_->infoCode != RESULT_OK) throw failureOf(state_->infoCode, state_->path);
    const py::object decimal = py::module_::import("decimal").attr("Decimal");
    py::dict fields;
    std::string value;
    for (const ReportRow& row : kReportRows) {
      const RecordField& field = row.recordField();
      const py::str key(std::string(row.key.substr(kPropertiesKeyPrefix.size())));
      value.clear();
      switch (row.notation) {
        case Notation::decimalWideRead:
        case Notation::decimal:
        case Notation::hex:
        case Notation::hexWideRead:
        case Notation::hex8:
          fields[key] = py::int_(field.load(state_->info, 0));
          break;
        case Notation::reservedWords:
        case Notation::reservedWordBlankPadded: {
          py::tuple words(field.count());
          for (std::size_t i = 0; i < field.count(); ++i) words[i] = py::int_(field.load(state_->info, i));
          fields[key] = words;
          break;
        }
        case Notation::hundredths:
        case Notation::thousandths:
        case Notation::gain:
          // The report's digits, never through a float.
          appendReportValue(value, row, state_->info, false);
          fields[key] = decimal(value);
          break;
        case Notation::version:
        case Notation::date:
        case Notation::time:
        case Notation::fileType:
        case Notation::text:
          appendReportValue(value, row, state_->info, false);
          fields[key] = textOf(value);
          break;
      }
    }
    record_ = py::module_::import("types").attr("MappingProxyType")(fields);
    return record_;
  }

  py::object captured() const {
    if (!state_->captured) return py::none();
    const CaptureTime& t = *state_->captured;
    return py::module_::import("datetime").attr("datetime")(t.year, t.month, t.day, t.hour, t.minute, t.second);
  }

  py::object listing() const {
    std::string line;
    appendListing(line, ListingForm::jsonLines, state_->path, state_->facts);
    return py::module_::import("json").attr("loads")(textOf(line));
  }

  std::string report(const std::string& form) const {
    if (state_->infoCode != RESULT_OK) throw failureOf(state_->infoCode, state_->path);
    if (form == "json") return formatImageInfo(state_->info, ReportForm::json, state_->captured);
    if (form == "properties") return formatImageInfo(state_->info, ReportForm::properties);
    if (form == "text") return formatImageInfo(state_->info, ReportForm::text);
    throw py::value_error("form is 'text', 'properties' or 'json'");
  }

  // The cheap parts: a view into the photo's buffers copied out, with the
  // GIL kept when the photo's lock is free at once, so that threads pay no
  // hand-over of the GIL for a few kilobytes.
  ScreenNail screenNail() {
    ScreenNail nail;
    ResultCode code = RESULT_OK;
    withLock([&] {
      ByteView jpeg;
      code = state_->image.getScreenNail(jpeg, nail.height, nail.width);
      if (code == RESULT_OK) nail.data = bytesOf(jpeg);
    });
    if (code != RESULT_OK) throw failureOf(code, state_->path);
    return nail;
  }

  Thumbnail thumbnail() {
    Thumbnail thumbnail;
    ResultCode code = RESULT_OK;
    withLock([&] {
      ByteView strip;
      code = state_->image.getThumbnail(strip, thumbnail.height, thumbnail.width);
      if (code == RESULT_OK) thumbnail.data = bytesOf(strip);
    });
    if (code != RESULT_OK) throw failureOf(code, state_->path);
    // The listing's name of the colour model, from the same IFD1.
    std::string line;
    appendListing(line, ListingForm::jsonLines, state_->path, state_->facts);
    thumbnail.colourModel = py::module_::import("json").attr("loads")(textOf(line))["thumbnailColourModel"];
    thumbnail.photo = state_;
    return thumbnail;
  }

  py::object sound() {
    if (closed()) throw failureOf(ERR_NOT_LOADED, state_->path);
    if (!state_->image.hasAudio()) return py::none();
    ResultCode code = RESULT_OK;
    py::object wav;
    withLock([&] {
      ByteView audio;
      code = state_->image.getAudio(audio);
      if (code == RESULT_OK) wav = bytesOf(audio);
    });
    if (code != RESULT_OK) throw failureOf(code, state_->path);
    return wav;
  }

  // The bytes object is made first, at the length the load found, and
  // filled with the GIL released: a large file's primary image may still
  // have to be read, and its copy is the largest of all.
  py::bytes primaryImage() {
    const std::uint64_t length = state_->image.primaryImageLength();
    PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(length));
    if (made == nullptr) throw py::error_already_set();
    py::bytes jpeg = py::reinterpret_steal<py::bytes>(made);
    ResultCode code = RESULT_OK;
    bool filled = false;
    ByteView image;
    {
      py::gil_scoped_release released;
      std::lock_guard guard(state_->lock);
      code = state_->image.getPrimaryImage(image);
      if (code == RESULT_OK && image.size() == length) {
        if (!image.empty()) std::memcpy(PyBytes_AS_STRING(made), image.data(), image.size());
        filled = true;
      }
      // Otherwise the view is copied below, under the lock still.
      if (code == RESULT_OK && !filled) {
        py::gil_scoped_acquire held;
        jpeg = bytesOf(image);
      }
    }
    if (code != RESULT_OK) throw failureOf(code, state_->path);
    return jpeg;
  }

  // One output; the path written, or None when something was there already
  // and overwrite is off (the program's "already exists, not overwriting").
  py::object save(std::string_view suffix, const std::string& folder, const SaveChoice& choice) {
    const DriverOptions options = optionsFor(folder, choice);
    Published published;
    {
      py::gil_scoped_release released;
      std::lock_guard guard(state_->lock);
      if (!state_->image.isLoaded()) {
        published.outcome = Outcome::failed;
        published.code = ERR_NOT_LOADED;
        published.message = std::string(kClosedMessage);
      } else {
        OutputFolder outputs;
        outputs.moveTo(options.outputDirectory, state_->subFolder);
        bool lookFirst = true;
        published = publishOutput(*state_, outputIndex(suffix), options, outputs, lookFirst);
      }
    }
    return settle(published);
  }

  // The outputs the program writes for the photo without options naming
  // any, in its order; a dict of each path and "written" or "existing".
  // Every output is tried; then the first failure is raised, carrying the
  // dict as `saved` and every failure as `failures`.
  py::dict saveAll(const std::string& folder, const SaveChoice& choice) {
    const DriverOptions options = optionsFor(folder, choice);
    std::vector<Published> results;
    {
      py::gil_scoped_release released;
      std::lock_guard guard(state_->lock);
      if (!state_->image.isLoaded()) {
        results.push_back(Published{state_->path, Outcome::failed, ERR_NOT_LOADED, std::string(kClosedMessage)});
      } else {
        OutputFolder outputs;
        outputs.moveTo(options.outputDirectory, state_->subFolder);
        bool lookFirst = true;
        for (std::size_t index = 0; index < kOutputs.size(); ++index) {
          const OutputKind& output = kOutputs[index];
          if (output.selected == &DriverOptions::extractThumbnailPng && !choice.thumbnailPng) continue;
          if (output.needsAudio && !state_->image.hasAudio()) continue;
          results.push_back(publishOutput(*state_, index, options, outputs, lookFirst));
        }
      }
    }
    py::dict saved;
    py::list failures;
    for (const Published& p : results) {
      if (p.outcome == Outcome::written) saved[pathText(p.path)] = "written";
      else if (p.outcome == Outcome::existing) saved[pathText(p.path)] = "existing";
      else failures.append(pythonError(Failure{p.code, p.message, p.path, {}}));
    }
    if (!failures.empty()) {
      py::object first = failures[0];
      first.attr("saved") = saved;
      first.attr("failures") = failures;
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(first.ptr())), first.ptr());
      throw py::error_already_set();
    }
    return saved;
  }

  void close() {
    py::gil_scoped_release released;
    std::lock_guard guard(state_->lock);
    if (state_->image.isLoaded()) state_->image.clear();
  }

  bool closed() const { return !state_->image.isLoaded(); }

 private:
  // Runs `work` (which may use Python) with the photo's lock held: at once
  // when the lock is free, otherwise waiting for it with the GIL released.
  template <class Work>
  void withLock(Work&& work) {
    std::unique_lock guard(state_->lock, std::try_to_lock);
    if (!guard.owns_lock()) {
      py::gil_scoped_release released;
      guard.lock();
    }
    work();
  }

  py::object settle(const Published& published) const {
    if (published.outcome == Outcome::written) return pathText(published.path);
    if (published.outcome == Outcome::existing) return py::none();
    throw Failure{published.code, published.message, published.path, {}};
  }

  std::shared_ptr<PhotoState> state_;
  py::object record_ = py::none();
};

Photo openItem(const WorkItem& item, std::shared_ptr<const InputFiles> inputs) {
  if (item.kind() != WorkItem::Kind::file) throw Failure{ERR_CANT_OPEN, folderProblem(item), item.path(), "folder"};
  auto state = std::make_shared<PhotoState>();
  state->path = item.path();
  state->subFolder = item.subFolder();
  state->stem = item.stem();
  state->inputs = std::move(inputs);
  // The whole file in one read, as the program reads it for its default
  // outputs: a photo holds no descriptor, so that many may be open at once.
  loadPhoto(*state, [&](DigitaImage& image) { return image.load(item.path(), PrimaryImageRead::atLoad); });
  return Photo(std::move(state));
}

// The program's walk of the arguments, read whole before the first file.
class Walk {
 public:
  Walk(const std::string& folder, bool recursive) {
    py::gil_scoped_release released;
    const std::string_view argument = folder;
    expansion_ = expandArguments(std::span(&argument, 1), recursive, true);
    inputs_ = std::make_shared<const InputFiles>(expansion_.items);
  }
  std::size_t size() const { return expansion_.items.size(); }
  py::str path(std::size_t index) const { return pathText(item(index).path()); }
  Photo open(std::size_t index) const { return openItem(item(index), inputs_); }

 private:
  const WorkItem& item(std::size_t index) const {
    if (index >= expansion_.items.size()) throw py::index_error();
    return expansion_.items[index];
  }

  Expansion expansion_;
  std::shared_ptr<const InputFiles> inputs_;
};

Photo openPath(const std::string& path) {
  // One argument looked at, as a run with -w looks at its arguments: the
  // photo's own file is then an input that no save replaces.
  Walk walk(path, false);
  return walk.open(0);
}

Photo fromBytes(const py::buffer& data, const std::string& name) {
  const py::buffer_info view = data.request();
  if (view.ndim > 1 || view.itemsize != 1) throw py::value_error("data is bytes");
  auto state = std::make_shared<PhotoState>();
  state->path = name;
  state->stem = std::string(stemOf(name));
  const ByteView bytes(static_cast<const std::uint8_t*>(view.ptr), static_cast<std::size_t>(view.size));
  loadPhoto(*state, [&](DigitaImage& image) { return image.loadFromBytes(bytes, name); });
  return Photo(std::move(state));
}

SaveChoice choiceOf(bool overwrite, bool sync, bool exif = false, std::string report = "text", bool png = false) {
  if (report != "text" && report != "properties" && report != "json") {
    throw py::value_error("report is 'text', 'properties' or 'json'");
  }
  return SaveChoice{overwrite, sync, exif, std::move(report), png};
}

}  // namespace

PYBIND11_MODULE(_lumquist, m) {
  m.doc() = "The lumquist library: Digita camera photos taken apart (see the lumquist package).";

  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const Failure& failure) {
      const py::object error = pythonError(failure);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    }
  });

  py::dict messages;
  for (const ResultMessage& row : kResultMessages) messages[py::int_(row.code)] = py::str(std::string(row.text));
  messages[py::int_(ERR_OUTPUT_REFUSED)] = py::str(std::string(kReplacesInputMessage));
  messages[py::int_(ERR_NOT_LOADED)] = py::str(std::string(kClosedMessage));
  m.attr("MESSAGES") = messages;

  py::class_<ScreenNail>(m, "ScreenNail", "The screen nail: a JPEG of its own, as the program's _s.jpg.")
      .def_readonly("width", &ScreenNail::width, "Width from the FlashPix properties (0 when absent).")
      .def_readonly("height", &ScreenNail::height, "Height from the FlashPix properties (0 when absent).")
      .def_readonly("data", &ScreenNail::data, "The JPEG's bytes.")
      .def("__bytes__", [](const ScreenNail& n) { return n.data; })
      .def("__repr__", [](const ScreenNail& n) {
        return "<lumquist.ScreenNail " + std::to_string(n.width) + "x" + std::to_string(n.height) + ", " +
               std::to_string(py::len(n.data)) + " bytes>";
      });

  py::class_<Thumbnail>(m, "Thumbnail", "The raw thumbnail strip of IFD1, as the program's _t.rgb.")
      .def_readonly("width", &Thumbnail::width, "IFD1's width (0 when absent).")
      .def_readonly("height", &Thumbnail::height, "IFD1's height (0 when absent).")
      .def_readonly("colour_model", &Thumbnail::colourModel,
                    "'RGB', 'YCbCr', the PhotometricInterpretation value in decimal, or None.")
      .def_readonly("data", &Thumbnail::data, "The strip's bytes.")
      .def("to_png", &Thumbnail::toPng, "The thumbnail as a PNG, the bytes of the program's _t.png.")
      .def("__bytes__", [](const Thumbnail& t) { return t.data; })
      .def("__repr__", [](const Thumbnail& t) {
        return "<lumquist.Thumbnail " + std::to_string(t.width) + "x" + std::to_string(t.height) + ", " +
               std::to_string(py::len(t.data)) + " bytes>";
      });

  py::class_<Photo>(m, "Photo", "One loaded Digita photo: lumquist.open, lumquist.from_bytes or lumquist.walk give it.")
      .def_property_readonly("path", &Photo::path, "The file's path as opened or walked (the name given to from_bytes).")
      .def_property_readonly("sub_folder", &Photo::subFolder,
                             "Below a save's folder, where its outputs go: the walk's sub-folder, '' otherwise.")
      .def_property_readonly("stem", &Photo::stem, "The outputs' base name: the file name without its last suffix.")
      .def_property_readonly("has_sound", &Photo::hasSound, "Whether the photo has a sound note.")
      .def_property_readonly("record", &Photo::record,
                             "The image-info record: its 129 fields in report order, a read-only mapping.")
      .def_property_readonly("captured", &Photo::captured, "DateTimeOriginal of the EXIF as a naive datetime, or None.")
      .def_property_readonly("listing", &Photo::listing, "The program's listing (-l --json) of the photo as a dict.")
      .def_property_readonly("screen_nail", &Photo::screenNail, "The screen nail (ScreenNail); raises NoScreenNail.")
      .def_property_readonly("thumbnail", &Photo::thumbnail, "The thumbnail (Thumbnail); raises NoThumbnail.")
      .def_property_readonly("sound", &Photo::sound, "The sound note as a WAV file's bytes, or None.")
      .def_property_readonly("primary_image", &Photo::primaryImage, "The primary image's JPEG bytes.")
      .def_property_readonly("closed", &Photo::closed, "Whether close() released the photo.")
      .def("report", &Photo::report, py::arg("form") = "text",
           "The image-info report as the program writes it: 'text', 'properties' or 'json'.")
      .def(
          "save_all",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync, bool exif, std::string report,
             bool png) { return p.saveAll(fsPath(folder), choiceOf(overwrite, sync, exif, std::move(report), png)); },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          py::arg("exif") = false, py::arg("report") = "text", py::arg("thumbnail_png") = false,
          "Publishes the program's outputs of the photo into folder (its sub_folder below it).")
      .def(
          "save_primary_image",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync, bool exif) {
            return p.save("_p.jpg", fsPath(folder), choiceOf(overwrite, sync, exif));
          },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          py::arg("exif") = false, "Publishes STEM_p.jpg; the path, or None when it was there already.")
      .def(
          "save_report",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync, std::string form) {
            return p.save(".txt", fsPath(folder), choiceOf(overwrite, sync, false, std::move(form)));
          },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          py::arg("form") = "text", "Publishes STEM.txt, .properties or .json; the path, or None.")
      .def(
          "save_screen_nail",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync, bool exif) {
            return p.save("_s.jpg", fsPath(folder), choiceOf(overwrite, sync, exif));
          },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          py::arg("exif") = false, "Publishes STEM_s.jpg; the path, or None.")
      .def(
          "save_thumbnail",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync) {
            return p.save("_t.rgb", fsPath(folder), choiceOf(overwrite, sync));
          },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          "Publishes STEM_t.rgb; the path, or None.")
      .def(
          "save_thumbnail_png",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync) {
            return p.save("_t.png", fsPath(folder), choiceOf(overwrite, sync));
          },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          "Publishes STEM_t.png; the path, or None.")
      .def(
          "save_sound",
          [](Photo& p, const py::object& folder, bool overwrite, bool sync) {
            return p.save(".wav", fsPath(folder), choiceOf(overwrite, sync));
          },
          py::arg("folder"), py::kw_only(), py::arg("overwrite") = false, py::arg("sync") = false,
          "Publishes STEM.wav; the path, or None. Raises NoAudio for a photo without a sound note.")
      .def("close", &Photo::close, "Releases the photo's memory; its parts cannot be had afterwards.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Photo& p, const py::args&) { p.close(); })
      .def("__repr__", [](const Photo& p) { return "<lumquist.Photo " + py::repr(p.path()).cast<std::string>() + ">"; });

  py::class_<Walk>(m, "_Walk")
      .def(py::init<const std::string&, bool>())
      .def("__len__", &Walk::size)
      .def("path", &Walk::path)
      .def("open", &Walk::open);

  m.def("_open", &openPath, py::arg("path"));
  m.def("_from_bytes", &fromBytes, py::arg("data"), py::arg("name"));
}

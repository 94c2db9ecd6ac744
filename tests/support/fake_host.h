#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/host.h"
#include "scanner/input_stream.h"
#include "texsift/io.h"

// A host for a scanner run by a test: no files to open, an ignore list that
// holds every name or none, the warnings and the text kept.
namespace texsift::testing {

class FakeHost final : public ScanHost, public TextSink {
 public:
  explicit FakeHost(bool ignore_every_name = false) : ignore_every_name_(ignore_every_name) {}

  std::unique_ptr<InputStream> TexOpen(std::string_view) override { return nullptr; }
  bool OnIgnoreList(std::string_view) const override { return ignore_every_name_; }
  void Warning(WarningKind kind, std::string_view subject) override {
    warnings.emplace_back(kind, std::string(subject));
  }
  bool Write(std::string_view block) override {
    text.append(block);
    return true;
  }

  std::string text;
  std::vector<std::pair<WarningKind, std::string>> warnings;

 private:
  bool ignore_every_name_;
};

}  // namespace texsift::testing

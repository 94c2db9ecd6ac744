// A Filter whose runs use the reference engine, for the tests and the
// fuzzer that compare it with the fast one.
#ifndef TEXSIFT_DRIVER_REFERENCE_FILTER_H_
#define TEXSIFT_DRIVER_REFERENCE_FILTER_H_

#include <utility>

#include "texsift/filter.h"

namespace texsift {

class ReferenceFilter final : public Filter {
 public:
  explicit ReferenceFilter(const Options& options, Hooks hooks = {})
      : Filter(options, std::move(hooks), ReferenceEngine{}) {}
};

}  // namespace texsift

#endif  // TEXSIFT_DRIVER_REFERENCE_FILTER_H_

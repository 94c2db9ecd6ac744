// What texsift-spell drops from the start, for current LaTeX: the lists the
// library, the Python module and texsift-corpus share (texsift/recommended.h).
#ifndef TEXSIFT_SPELL_RECOMMENDED_H_
#define TEXSIFT_SPELL_RECOMMENDED_H_

#include "texsift/recommended.h"

namespace texsift::spell {

using texsift::kRecommendedCommands;
using texsift::kRecommendedEnvironmentArguments;
using texsift::kRecommendedEnvironments;

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_RECOMMENDED_H_

// The stroke plan dump: what an artwork's preparation produced, as one JSON object.
#pragma once

#include <string>

#include "engine/artwork.h"

namespace kanvo {

// Appends the JSON dump of a fully prepared artwork to `out`: the picture's own
// size and, for each of its stages in pipeline order, the stage's parameters,
// palette and records.
void AppendPlanJson(const CArtwork& artwork, std::string& out);

}  // namespace kanvo

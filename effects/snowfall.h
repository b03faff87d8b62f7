// Grey grains falling one at a time onto the outline of the word SNOW and
// a floor line, piling up where they land.
#pragma once

namespace snowfall {

void Snowfall();
void DrawSnowWord();

}  // namespace snowfall

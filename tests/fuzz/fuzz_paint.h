#pragma once
// The paint half of the fuzz target: paints the loaded view at a few sizes,
// zooms and offsets chosen from the input.

#include <cstddef>
#include <cstdint>

class CTessivalView;

void FuzzPaint(CTessivalView& view, const std::uint8_t* data, std::size_t size);

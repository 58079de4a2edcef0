// The recipes of the twenty built-in drums: each fills a buffer of samples
// in -1..1 (before normalising) for its resource name.
#pragma once

#include <string>
#include <vector>

// FALSE for a name without a recipe.
bool SynthesizeDrum(const std::string& strResource, std::vector<double>& samples);

// Scales to a peak of -1 dBFS and fades both ends so neither clicks.
void FinishDrum(std::vector<double>& samples);

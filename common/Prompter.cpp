/*
 * Defines the Prompter and Shell interfaces' virtual destructors out of line.
 */
#include "common/Prompter.h"

Prompter::~Prompter() = default;

#include "common/Shell.h"

Shell::~Shell() = default;

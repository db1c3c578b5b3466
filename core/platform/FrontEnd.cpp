/*
 * Keeps the front end in charge and falls back to a plain FrontEnd, which shows nothing.
 */
#include "platform/FrontEnd.h"

#include "editor/EffectEditor.h"

namespace {
FrontEnd quiet;
FrontEnd* current = &quiet;
}  // namespace

FrontEnd& frontEnd()
{
    return *current;
}

void setFrontEnd(FrontEnd* installed)
{
    current = installed ? installed : &quiet;
}

void FrontEnd::showEffectView()
{
    LoadParameterAddresses();
}

#pragma once

// The head model's embedded data (scalp, distances, electrode discs and the
// label font) under ":/myfiles/files/".
class HeadModelResources
{
public:
    // Registers the bundle once; later calls do nothing. Returns whether it
    // is registered.
    static bool ensureRegistered();
};

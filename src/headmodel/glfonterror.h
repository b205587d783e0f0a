#pragma once

// Errors of the texture fonts: loading throws InvalidFile when the file
// cannot be opened or is damaged, drawing throws InvalidFont when no file is
// loaded.
class GLFontError
{
public:
    class InvalidFile
    {
    };
    class InvalidFont
    {
    };
};

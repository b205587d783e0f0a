#pragma once

#include <QByteArray>
#include <functional>
#include <qopengl.h>

class QGLContext;

// Entry points of OpenGL extensions and later versions, looked up at run
// time in a context: frame-buffer objects (EXT_framebuffer_object) and the
// texture and buffer functions of OpenGL 1.2, 1.3 and 1.5. The pointers are
// borrowed from the driver.
class GLEntryPointTable
{
public:
    // Looks up a name in a context; null when not found.
    using Lookup = std::function<QFunctionPointer(const QByteArray &name)>;
    // What a context offers: the frame-buffer extension and its GL version.
    struct Capabilities
    {
        bool framebufferExtension = false;
        int majorVersion = 1;
        int minorVersion = 0;
    };

    // Looks up all 18 entry points in `context` (which must be current) and
    // returns whether every one was found. A slot stays null when the context
    // does not offer its extension or GL version, whatever address the
    // window system hands out for the name.
    bool resolveEntryPoints(const QGLContext *context);
    // The same with an injected lookup and the context's capabilities.
    bool resolveEntryPoints(const Lookup &lookup, const Capabilities &capabilities);

    bool framebufferFunctionsAvailable() const;
    bool textureAndBufferFunctionsAvailable() const;

    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
    PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
    PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;
    PFNGLGENBUFFERSPROC glGenBuffers = nullptr;
    PFNGLBINDBUFFERPROC glBindBuffer = nullptr;
    PFNGLBUFFERDATAPROC glBufferData = nullptr;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers = nullptr;
    PFNGLMAPBUFFERPROC glMapBuffer = nullptr;
    PFNGLUNMAPBUFFERPROC glUnmapBuffer = nullptr;
};

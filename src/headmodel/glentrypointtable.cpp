/*
 * Fills the table's 18 function pointers in two steps: the QGLContext overload reads what the
 * context offers and wraps its getProcAddress as a lookup, then the lookup overload asks for each
 * name and drops every address whose extension or GL version is not offered. kSlots index i must
 * name the member stored from found[i], so the table and the store calls keep one order. The two
 * availability checks then report whether the frame-buffer group and the texture and buffer group
 * are each complete.
 */
#include "glentrypointtable.h"

#include <QGLContext>
#include <QOpenGLContext>

namespace {

// The capability a name requires before its address is kept.
enum class Needs { FramebufferExtension, Version12, Version13, Version15 };

struct Slot
{
    const char *name;
    Needs needs;
};

// Order must match the store calls that follow the lookup loop; entries 0..9 are the frame-buffer
// group, 10..17 the texture and buffer group.
const Slot kSlots[18] = {
    {"glGenFramebuffersEXT", Needs::FramebufferExtension},
    {"glGenRenderbuffersEXT", Needs::FramebufferExtension},
    {"glBindRenderbufferEXT", Needs::FramebufferExtension},
    {"glRenderbufferStorageEXT", Needs::FramebufferExtension},
    {"glDeleteFramebuffersEXT", Needs::FramebufferExtension},
    {"glDeleteRenderbuffersEXT", Needs::FramebufferExtension},
    {"glBindFramebufferEXT", Needs::FramebufferExtension},
    {"glFramebufferTexture2DEXT", Needs::FramebufferExtension},
    {"glFramebufferRenderbufferEXT", Needs::FramebufferExtension},
    {"glCheckFramebufferStatusEXT", Needs::FramebufferExtension},
    {"glActiveTexture", Needs::Version13},
    {"glTexImage3D", Needs::Version12},
    {"glGenBuffers", Needs::Version15},
    {"glBindBuffer", Needs::Version15},
    {"glBufferData", Needs::Version15},
    {"glDeleteBuffers", Needs::Version15},
    {"glMapBuffer", Needs::Version15},
    {"glUnmapBuffer", Needs::Version15},
};

bool offered(Needs needs, const GLEntryPointTable::Capabilities &c)
{
    // Version as two digits: 1.5 gives 15, 2.1 gives 21, 4.6 gives 46.
    const int version = c.majorVersion * 10 + c.minorVersion;
    switch (needs) {
    case Needs::FramebufferExtension:
        return c.framebufferExtension;
    case Needs::Version12:
        return version >= 12;
    case Needs::Version13:
        return version >= 13;
    case Needs::Version15:
        return version >= 15;
    }
    return false;
}

template <typename T> void store(T &slot, QFunctionPointer address)
{
    // Turns the generic function pointer into the member's own pointer type.
    slot = reinterpret_cast<T>(address);
}

} // namespace

bool GLEntryPointTable::resolveEntryPoints(const QGLContext *context)
{
    Capabilities capabilities;
    // Without a context or handle the defaults stay: no extension and version 1.0, so every slot
    // ends null.
    if (context && context->contextHandle()) {
        const QOpenGLContext *handle = context->contextHandle();
        capabilities.framebufferExtension = handle->hasExtension(QByteArrayLiteral("GL_EXT_framebuffer_object"));
        capabilities.majorVersion = handle->format().majorVersion();
        capabilities.minorVersion = handle->format().minorVersion();
    }
    // With a null context every name resolves to null.
    const Lookup lookup = [context](const QByteArray &name) -> QFunctionPointer {
        return context ? reinterpret_cast<QFunctionPointer>(context->getProcAddress(QString::fromLatin1(name)))
                       : nullptr;
    };
    return resolveEntryPoints(lookup, capabilities);
}

bool GLEntryPointTable::resolveEntryPoints(const Lookup &lookup, const Capabilities &capabilities)
{
    QFunctionPointer found[18];
    bool all = true;
    for (int i = 0; i < 18; ++i) {
        // An empty std::function (no target) counts as finding nothing.
        found[i] = lookup ? lookup(QByteArray(kSlots[i].name)) : nullptr;
        // An address for a capability that is not offered is dropped even when the lookup returned
        // one.
        if (!offered(kSlots[i].needs, capabilities))
            found[i] = nullptr;
        if (!found[i])
            all = false;
    }
    // Every member is overwritten, so a repeated call also clears slots that are no longer
    // offered.
    store(glGenFramebuffersEXT, found[0]);
    store(glGenRenderbuffersEXT, found[1]);
    store(glBindRenderbufferEXT, found[2]);
    store(glRenderbufferStorageEXT, found[3]);
    store(glDeleteFramebuffersEXT, found[4]);
    store(glDeleteRenderbuffersEXT, found[5]);
    store(glBindFramebufferEXT, found[6]);
    store(glFramebufferTexture2DEXT, found[7]);
    store(glFramebufferRenderbufferEXT, found[8]);
    store(glCheckFramebufferStatusEXT, found[9]);
    store(glActiveTexture, found[10]);
    store(glTexImage3D, found[11]);
    store(glGenBuffers, found[12]);
    store(glBindBuffer, found[13]);
    store(glBufferData, found[14]);
    store(glDeleteBuffers, found[15]);
    store(glMapBuffer, found[16]);
    store(glUnmapBuffer, found[17]);
    return all;
}

bool GLEntryPointTable::framebufferFunctionsAvailable() const
{
    // True only when all ten frame-buffer pointers are non-null.
    return glGenFramebuffersEXT && glGenRenderbuffersEXT && glBindRenderbufferEXT && glRenderbufferStorageEXT &&
           glDeleteFramebuffersEXT && glDeleteRenderbuffersEXT && glBindFramebufferEXT &&
           glFramebufferTexture2DEXT && glFramebufferRenderbufferEXT && glCheckFramebufferStatusEXT;
}

bool GLEntryPointTable::textureAndBufferFunctionsAvailable() const
{
    return glActiveTexture && glTexImage3D && glGenBuffers && glBindBuffer && glBufferData && glDeleteBuffers &&
           glMapBuffer && glUnmapBuffer;
}

#pragma once
// Helpers of the head-model tests: the shipped resources, small model files
// made on the fly, and an off-screen OpenGL context with a frame buffer.

#include "headmodelmath.h"
#include "model.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>
#include <memory>

namespace headtest {

inline QString scalpPath() { return QString::fromLatin1(HeadModelFiles::scalpGeometry()); }
inline QString distancesPath() { return QString::fromLatin1(HeadModelFiles::electrodeDistances()); }
inline QString electrodesPath() { return QString::fromLatin1(HeadModelFiles::electrodeGeometry()); }

// A scalp model with its distances loaded, as the main window prepares it.
inline std::unique_ptr<Model> loadedScalp()
{
    auto model = std::make_unique<Model>();
    model->openScalpObjBinary(scalpPath());
    model->loadDistancesFileBinary(distancesPath());
    return model;
}

// Big-endian payload writer for model files.
struct Payload
{
    QByteArray bytes;
    QDataStream out{&bytes, QIODevice::WriteOnly};
    Payload() { out.setFloatingPointPrecision(QDataStream::SinglePrecision); }
    Payload &i(qint32 v)
    {
        out << v;
        return *this;
    }
    Payload &f(float v)
    {
        out << v;
        return *this;
    }
};

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

inline QString writeComp(const QTemporaryDir &dir, const QString &name, const QByteArray &payload)
{
    return writeFile(dir, name, qCompress(payload));
}

// A current OpenGL context on an off-screen surface, with a frame buffer of
// the given size bound (4 samples, depth and stencil).
class GLTarget
{
public:
    explicit GLTarget(QSize size = QSize(400, 300)) : m_size(size)
    {
        m_surface.create();
        m_context.create();
        m_ok = m_context.makeCurrent(&m_surface);
        if (!m_ok)
            return;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(4);
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size, format);
        m_ok = m_fbo->isValid() && m_fbo->bind();
    }
    ~GLTarget()
    {
        if (m_context.isValid()) {
            m_context.makeCurrent(&m_surface);
            m_fbo.reset();
            m_context.doneCurrent();
        }
    }
    bool ok() const { return m_ok; }
    QSize size() const { return m_size; }
    QOpenGLFramebufferObject *fbo() { return m_fbo.get(); }
    // The frame buffer as an opaque picture (the scene clears with alpha 0).
    QImage image()
    {
        m_fbo->bind();
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return m_fbo->toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    QSize m_size;
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    bool m_ok = false;
};

} // namespace headtest

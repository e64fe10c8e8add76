#pragma once
// Draws the chart's traces as lines of their pens' widths (two triangles per
// segment) into an offscreen frame buffer shown through an image node, and
// answers pointer picks by drawing the traces once more in flat identifying
// colours and reading single pixels.
// Lives on the Qt Quick render thread.

#include "frontend/chartrendernode.h"

#include <QHash>
#include <QMatrix4x4>
#include <QObject>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>

#include <memory>
#include <utility>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QQuickWindow;
class QSGImageNode;
class QSGTexture;

namespace Korvel {
namespace Frontend {

struct TraceRenderData;

class OpenGLRenderNode : public QObject, public AbstractRenderNode, public QOpenGLFunctions
{
    Q_OBJECT

public:
    // Needs the scene graph's OpenGL context current (the sync step).
    explicit OpenGLRenderNode(QQuickWindow *window);
    ~OpenGLRenderNode() override;

    void setSize(const QSize &size) override;
    QSize size() const override { return m_size; }
    void setRect(const QRectF &rect) override;
    void syncTraces(bool listChanged, const TraceList &traces) override;
    void setAntialiasing(bool antialiasing) override;
    void pushMouseEvents(MouseEventList &events) override;
    MouseEventResponses takeMouseEventResponses() override;
    void render() override;

private:
    void createShaderProgram();
    void createFramebuffers();
    void drawTraces(bool picking);
    // What is drawn of one trace: its segment vertices on the GPU, built for
    // one projection and plot size, and the vertex runs of its data pieces.
    struct TraceGeometry
    {
        std::shared_ptr<QOpenGLBuffer> buffer;
        bool built = false;
        QMatrix4x4 matrix;
        QSize size;
        float minY = 0.0f;
        float maxY = 0.0f;
        std::vector<std::pair<int, int>> runs; // first vertex, vertex count
    };
    // Rebuilds the geometry when the trace's points, its projection, its y
    // limits or the plot size changed; the geometry's buffer is bound.
    void updateGeometry(TraceGeometry &geometry, TraceRenderData &data);
    void clearDrawing();
    // Answers the events of this frame; runs at the window's beforeRendering.
    void pickTraces();
    AbstractTrace *traceAt(const QPoint &position);

    QSize m_size{1, 1};
    QSGTexture *m_texture = nullptr;
    QSGImageNode *m_imageNode = nullptr;
    QQuickWindow *m_window = nullptr;
    TraceList m_traces;
    bool m_framebuffersDirty = true;
    QOpenGLFramebufferObject *m_renderFramebuffer = nullptr;
    QOpenGLFramebufferObject *m_resolveFramebuffer = nullptr;
    QOpenGLFramebufferObject *m_pickingFramebuffer = nullptr;
    QOpenGLShaderProgram *m_program = nullptr;
    bool m_programFailed = false;
    int m_colorLocation = -1;
    int m_matrixLocation = -1;
    int m_minYLocation = -1;
    int m_maxYLocation = -1;
    int m_isPolarLocation = -1;
    int m_viewportSizeLocation = -1;
    int m_halfWidthLocation = -1;
    QRectF m_rect;
    QOpenGLVertexArrayObject m_vertexArray;
    QHash<AbstractTrace *, TraceGeometry> m_buffers;
    bool m_needsRender = true;
    bool m_antialiasing = false;
    bool m_pickingDirty = true;
    TraceList m_pickList;
    MouseEventList m_pendingEvents;
    MouseEventResponses m_responses;
    QPoint m_pressPosition;
    bool m_pressed = false;
    AbstractTrace *m_pressTrace = nullptr;
    AbstractTrace *m_hoverTrace = nullptr;
};

} // namespace Frontend
} // namespace Korvel

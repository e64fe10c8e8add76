#include "frontend/chartrenderopenglnode.h"

#include "frontend/logging.h"
#include "frontend/trace.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPointF>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QVector2D>
#include <QVector3D>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#ifndef GL_PROGRAM_POINT_SIZE
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif

namespace Korvel {
namespace Frontend {

namespace {

// The vertex shader after its input declarations, the same for both
// profiles. Each segment of a trace is drawn as a rectangle of the pen's
// width, lengthened by half the width at both ends so that neighbouring
// segments overlap at their joints: unlike GL lines, triangles cover every
// pixel of a line made of segments shorter than a pixel, anti-aliased or not.
// The offsets are taken in pixels, so the width is the same at any zoom.
// The y clamp keeps lines that leave the y range one pixel inside the plot;
// z is kept at the far plane at most so that nothing is clipped away in depth.
const char *const vertexShaderBody = R"(uniform highp mat4 matrix;
uniform highp float minY;
uniform highp float maxY;
uniform bool isPolar;
uniform highp vec2 viewportSize;
uniform highp float halfWidth;
void main()
{
    highp vec2 a = points.xy;
    highp vec2 b = points.zw;
    if (!isPolar) {
        a.y = clamp(a.y, minY, maxY);
        b.y = clamp(b.y, minY, maxY);
    }
    highp vec4 clipA = matrix * vec4(a, 0.0, 1.0);
    highp vec4 clipB = matrix * vec4(b, 0.0, 1.0);
    highp vec2 halfViewport = 0.5 * viewportSize;
    highp vec2 along = clipB.xy / clipB.w * halfViewport - clipA.xy / clipA.w * halfViewport;
    highp float pixels = length(along);
    highp vec2 direction = pixels > 1e-6 ? along / pixels : vec2(1.0, 0.0);
    highp vec2 across = vec2(-direction.y, direction.x);
    highp vec4 position = corner.x < 0.5 ? clipA : clipB;
    highp float outward = corner.x < 0.5 ? -1.0 : 1.0;
    highp vec2 offset = (direction * outward + across * corner.y) * halfWidth;
    gl_Position = vec4(position.xy + offset / halfViewport * position.w, position.zw);
    gl_Position.z = min(gl_Position.z, 1.0);
}
)";

// "points" holds a segment's two ends (x0, y0, x1, y1); "corner" which corner
// of its rectangle the vertex is: the end (0 or 1) and the side (-1 or 1).
const char *const coreVertexInput = "#version 150\nin highp vec4 points;\nin highp vec2 corner;\n";
const char *const legacyVertexInput = "attribute highp vec4 points;\nattribute highp vec2 corner;\n";

const char *const coreFragmentShader = R"(#version 150
uniform highp vec3 color;
out highp vec4 fragColor;
void main()
{
    fragColor = vec4(color, 1.0);
}
)";

const char *const legacyFragmentShader = R"(uniform highp vec3 color;
void main()
{
    gl_FragColor = vec4(color, 1.0);
}
)";

// One corner of a segment's rectangle, as the vertex shader reads it.
struct SegmentVertex
{
    float x0, y0, x1, y1;
    float end, side;
};
static_assert(sizeof(SegmentVertex) == 6 * sizeof(float), "tightly packed vertices");

// Two triangles per segment, from the segment's start (end 0) and end (end 1).
constexpr int VerticesPerSegment = 6;
constexpr float SegmentCorners[VerticesPerSegment][2] = {{0, -1}, {0, 1}, {1, -1}, {1, -1}, {0, 1}, {1, 1}};
constexpr int SegmentVertexBytes = int(sizeof(SegmentVertex));

// The points of a line as drawn `width` pixels wide through `matrix`: of
// each run of neighbouring points in one pixel column only the lowest and
// the highest are kept, in their order. Segments shorter than a pixel add
// nothing to the drawing but cost the rasteriser as much as long ones.
void reduceToPixelColumns(const TracePoint *points, int count, const QMatrix4x4 &matrix, int width,
                          std::vector<TracePoint> &out)
{
    out.clear();
    if (count <= 0)
        return;
    constexpr std::int64_t NoColumn = std::numeric_limits<std::int64_t>::min();
    auto columnOf = [&](const TracePoint &p) {
        const double x = (double(matrix.map(QPointF(double(p.x), double(p.y))).x()) + 1.0) * 0.5 * width;
        // Points far outside the plot (or not numbers) each make a group of
        // their own; no column index is taken from them.
        return std::isfinite(x) && std::fabs(x) < 1e9 ? std::int64_t(std::floor(x)) : NoColumn;
    };
    int i = 0;
    while (i < count) {
        const std::int64_t column = columnOf(points[i]);
        int low = i, high = i, end = i + 1;
        if (column != NoColumn) {
            for (; end < count && columnOf(points[end]) == column; ++end) {
                if (points[end].y < points[low].y)
                    low = end;
                if (points[end].y > points[high].y)
                    high = end;
            }
        }
        out.push_back(points[std::min(low, high)]);
        if (low != high)
            out.push_back(points[std::max(low, high)]);
        i = end;
    }
    // The line ends where the data ends, not at its last column's extremes.
    const TracePoint &last = points[count - 1];
    if (out.back().x != last.x || out.back().y != last.y)
        out.push_back(last);
}

// Drops the points of `points` that lie within a quarter of a pixel of the
// line from the last kept point to a later one: long straight or gently
// curved stretches become a few segments. The y values are first held in
// [minY, maxY] as the shader holds them, so what is dropped is judged on
// what is drawn. A run of dropped points is kept short so that the checks
// stay cheap.
void simplifyInPixels(std::vector<TracePoint> &points, const QMatrix4x4 &matrix, const QSize &size, float minY,
                      float maxY)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    std::vector<QPointF> pixels(n);
    for (size_t i = 0; i < n; ++i) {
        // As the shader's clamp does, also on a plot too low for the limits
        // to be in order.
        points[i].y = std::min(std::max(points[i].y, minY), maxY);
        const QPointF ndc = matrix.map(QPointF(double(points[i].x), double(points[i].y)));
        pixels[i] = QPointF((ndc.x() + 1.0) * 0.5 * size.width(), (ndc.y() + 1.0) * 0.5 * size.height());
    }
    constexpr double Tolerance = 0.25;
    constexpr size_t LongestRun = 32;
    // Distance of p from the segment a-b; not a number when any is not.
    auto distance = [](const QPointF &p, const QPointF &a, const QPointF &b) {
        const QPointF ab = b - a;
        const double lengthSquared = QPointF::dotProduct(ab, ab);
        const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0) : 0.0;
        const QPointF d = p - (a + t * ab);
        return std::sqrt(QPointF::dotProduct(d, d));
    };
    size_t kept = 1; // points[0, kept) are the result so far
    size_t anchor = 0;
    for (size_t end = 2; end < n; ++end) {
        bool droppable = end - anchor <= LongestRun;
        for (size_t k = anchor + 1; droppable && k < end; ++k)
            droppable = distance(pixels[k], pixels[anchor], pixels[end]) <= Tolerance;
        if (!droppable) {
            anchor = end - 1;
            points[kept++] = points[anchor];
        }
    }
    points[kept++] = points[n - 1];
    points.resize(kept);
}

// Appends the vertices of the segments joining neighbouring `points`.
void appendSegments(const std::vector<TracePoint> &points, std::vector<SegmentVertex> &out)
{
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const TracePoint &a = points[i];
        const TracePoint &b = points[i + 1];
        for (const auto &corner : SegmentCorners)
            out.push_back(SegmentVertex{a.x, a.y, b.x, b.y, corner[0], corner[1]});
    }
}

QVector3D identifierColor(int k)
{
    return QVector3D(float(k & 255), float((k >> 8) & 255), float((k >> 16) & 255)) / 255.0f;
}

} // namespace

OpenGLRenderNode::OpenGLRenderNode(QQuickWindow *window) : m_window(window)
{
    initializeOpenGLFunctions();
    // The node lives on the render thread, where beforeRendering is emitted.
    connect(window, &QQuickWindow::beforeRendering, this, &OpenGLRenderNode::pickTraces, Qt::DirectConnection);
}

OpenGLRenderNode::~OpenGLRenderNode()
{
    m_buffers.clear();
    if (m_vertexArray.isCreated())
        m_vertexArray.destroy();
    delete m_program;
    delete m_renderFramebuffer;
    delete m_resolveFramebuffer;
    delete m_pickingFramebuffer;
    delete m_texture;
    // The image node is a child owned by this node and does not own the
    // texture; it goes with the base class.
}

void OpenGLRenderNode::setSize(const QSize &size)
{
    m_size = size;
    m_framebuffersDirty = true;
    m_needsRender = true;
    m_pickingDirty = true;
}

void OpenGLRenderNode::setRect(const QRectF &rect)
{
    m_rect = rect;
    if (m_imageNode)
        m_imageNode->setRect(rect);
}

void OpenGLRenderNode::setAntialiasing(bool antialiasing)
{
    if (m_antialiasing == antialiasing)
        return;
    m_antialiasing = antialiasing;
    m_framebuffersDirty = true;
    m_needsRender = true;
}

void OpenGLRenderNode::pushMouseEvents(MouseEventList &events)
{
    if (events.empty())
        return;
    for (auto &event : events)
        m_pendingEvents.push_back(std::move(event));
    events.clear();
    // A changed node makes the scene graph render this frame, so that
    // beforeRendering comes and the events are answered.
    markDirty(QSGNode::DirtyMaterial);
}

MouseEventResponses OpenGLRenderNode::takeMouseEventResponses()
{
    MouseEventResponses out;
    out.swap(m_responses);
    return out;
}

void OpenGLRenderNode::syncTraces(bool listChanged, const TraceList &traces)
{
    m_traces = traces;
    if (listChanged) {
        QHash<AbstractTrace *, TraceGeometry> buffers;
        for (AbstractTrace *trace : m_traces)
            buffers.insert(trace, m_buffers.value(trace));
        m_buffers.swap(buffers); // buffers of traces no longer listed go with the old map
        markDirty(QSGNode::DirtyMaterial);
        m_needsRender = true;
        m_pickingDirty = true;
        return;
    }
    bool changed = false;
    for (AbstractTrace *trace : m_traces) {
        TraceRenderData *data = trace->renderData();
        if (!data->uploadRange.isEmpty() || data->matricesChanged) {
            data->matricesChanged = false;
            changed = true;
        }
    }
    if (!changed)
        return;
    markDirty(QSGNode::DirtyMaterial);
    m_needsRender = true;
    m_pickingDirty = true;
}

void OpenGLRenderNode::createShaderProgram()
{
    createFramebuffers();
    QOpenGLContext *context = QOpenGLContext::currentContext();
    const bool core = context->format().profile() == QSurfaceFormat::CoreProfile;
    m_program = new QOpenGLShaderProgram;
    const bool ok =
        m_program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                           QByteArray(core ? coreVertexInput : legacyVertexInput) + vertexShaderBody)
        && m_program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                              core ? coreFragmentShader : legacyFragmentShader);
    m_program->bindAttributeLocation("points", 0);
    m_program->bindAttributeLocation("corner", 1);
    if (!ok || !m_program->link()) {
        qCWarning(lcFrontend) << "Chart trace shader failed:" << m_program->log();
        delete m_program;
        m_program = nullptr;
        m_programFailed = true;
        return;
    }
    m_program->bind();
    m_colorLocation = m_program->uniformLocation("color");
    m_matrixLocation = m_program->uniformLocation("matrix");
    m_minYLocation = m_program->uniformLocation("minY");
    m_maxYLocation = m_program->uniformLocation("maxY");
    m_isPolarLocation = m_program->uniformLocation("isPolar");
    m_viewportSizeLocation = m_program->uniformLocation("viewportSize");
    m_halfWidthLocation = m_program->uniformLocation("halfWidth");
    m_vertexArray.create();
    if (!context->isOpenGLES())
        glEnable(GL_PROGRAM_POINT_SIZE);
    m_program->release();
}

void OpenGLRenderNode::createFramebuffers()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    int samples = 0;
    if (m_antialiasing)
        samples = (context->isOpenGLES() && context->format().majorVersion() < 3) ? 0 : 8;

    delete m_renderFramebuffer;
    delete m_resolveFramebuffer;
    delete m_pickingFramebuffer;
    m_resolveFramebuffer = nullptr;

    const QSize size = m_size.expandedTo(QSize(1, 1));
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    format.setSamples(samples);
    m_renderFramebuffer = new QOpenGLFramebufferObject(size, format);
    // The driver may give fewer samples than asked for, or none.
    if (m_renderFramebuffer->format().samples() > 0)
        m_resolveFramebuffer =
            new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
    m_pickingFramebuffer = new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);

    // New buffers hold undefined pixels until drawn into: start transparent.
    glClearColor(0, 0, 0, 0);
    for (QOpenGLFramebufferObject *fbo : {m_renderFramebuffer, m_resolveFramebuffer, m_pickingFramebuffer}) {
        if (!fbo)
            continue;
        fbo->bind();
        glClear(GL_COLOR_BUFFER_BIT);
    }
    QOpenGLFramebufferObject::bindDefault();

    const GLuint textureId = (m_resolveFramebuffer ? m_resolveFramebuffer : m_renderFramebuffer)->texture();
    QSGTexture *texture = m_window->createTextureFromNativeObject(QQuickWindow::NativeObjectTexture, &textureId, 0,
                                                                  size, QQuickWindow::TextureHasAlphaChannel);

    if (!m_imageNode) {
        m_imageNode = m_window->createImageNode();
        m_imageNode->setFiltering(QSGTexture::Linear);
        m_imageNode->setTextureCoordinatesTransform(QSGImageNode::MirrorVertically);
        m_imageNode->setOwnsTexture(false);
        m_imageNode->setFlag(QSGNode::OwnedByParent);
        if (!m_rect.isEmpty())
            m_imageNode->setRect(m_rect);
        appendChildNode(m_imageNode);
    }
    m_imageNode->setTexture(texture);
    delete m_texture;
    m_texture = texture;
    m_framebuffersDirty = false;
}

void OpenGLRenderNode::clearDrawing()
{
    glClearColor(0, 0, 0, 0);
    for (QOpenGLFramebufferObject *fbo : {m_renderFramebuffer, m_resolveFramebuffer}) {
        if (!fbo)
            continue;
        fbo->bind();
        glClear(GL_COLOR_BUFFER_BIT);
    }
    QOpenGLFramebufferObject::bindDefault();
}

void OpenGLRenderNode::render()
{
    const bool pickingWanted = !m_pendingEvents.empty() && m_pickingDirty;
    if (!m_traces.empty() && (m_needsRender || pickingWanted)) {
        // Start from a known state whatever the scene graph left bound or
        // enabled (scissor, depth test, blending) in the previous frame.
        m_window->resetOpenGLState();
        if (!m_program && !m_programFailed)
            createShaderProgram();
        if (m_program) {
            if (m_framebuffersDirty)
                createFramebuffers();
            if (m_needsRender) {
                m_renderFramebuffer->bind();
                drawTraces(false);
                if (m_resolveFramebuffer) {
                    const QRect whole(QPoint(0, 0), m_renderFramebuffer->size());
                    QOpenGLFramebufferObject::blitFramebuffer(m_resolveFramebuffer, whole, m_renderFramebuffer, whole,
                                                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
                }
                markDirty(QSGNode::DirtyMaterial);
            }
            // Picking is drawn whenever events wait on a changed scene, also in
            // a frame that needs no new drawing, so no answer reads a stale or
            // never-drawn picking buffer.
            if (pickingWanted) {
                m_pickingFramebuffer->bind();
                m_pickList.assign(m_traces.size(), nullptr);
                drawTraces(true);
                m_pickingDirty = false;
            }
        }
    } else if (m_needsRender && m_traces.empty() && m_imageNode && !m_imageNode->rect().isEmpty()) {
        m_window->resetOpenGLState();
        clearDrawing();
        m_imageNode->setRect(QRectF());
    }
    m_needsRender = false;
    m_window->resetOpenGLState();
}

void OpenGLRenderNode::drawTraces(bool picking)
{
    glClearColor(0, 0, 0, 0);
    if (m_vertexArray.isCreated())
        m_vertexArray.bind();
    m_program->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);

    int k = 0;
    for (AbstractTrace *trace : m_traces) {
        TraceRenderData *data = trace->renderData();
        if (!data->visibleSnapshot)
            continue;
        glViewport(0, 0, m_size.width(), m_size.height());
        if (picking) {
            m_pickList[k] = trace;
            m_program->setUniformValue(m_colorLocation, identifierColor(k));
            ++k;
        } else {
            m_program->setUniformValue(
                m_colorLocation,
                QVector3D(float(data->color.redF()), float(data->color.greenF()), float(data->color.blueF())));
        }
        m_program->setUniformValue(m_minYLocation, data->minY);
        m_program->setUniformValue(m_maxYLocation, data->maxY);
        m_program->setUniformValue(m_isPolarLocation, false);

        m_program->setUniformValue(m_viewportSizeLocation, QVector2D(float(m_size.width()), float(m_size.height())));
        // Picking lines are wider, so that thin traces are easy to hit.
        m_program->setUniformValue(m_halfWidthLocation, 0.5f * (picking ? data->lineWidth + 5.0f : data->lineWidth));

        TraceGeometry &geometry = m_buffers[trace];
        if (!geometry.buffer) {
            geometry.buffer = std::make_shared<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
            geometry.buffer->create();
            geometry.buffer->setUsagePattern(QOpenGLBuffer::DynamicDraw);
        }
        QOpenGLBuffer *buffer = geometry.buffer.get();
        buffer->bind();
        updateGeometry(geometry, *data);
        m_program->setAttributeBuffer(0, GL_FLOAT, 0, 4, SegmentVertexBytes);
        m_program->setAttributeBuffer(1, GL_FLOAT, int(offsetof(SegmentVertex, end)), 2, SegmentVertexBytes);

        for (const QMatrix4x4 &matrix : data->matrices) {
            m_program->setUniformValue(m_matrixLocation, matrix);
            for (const auto &run : geometry.runs)
                glDrawArrays(GL_TRIANGLES, run.first, run.second);
        }
        buffer->release();
    }
    if (m_vertexArray.isCreated())
        m_vertexArray.release();
}

void OpenGLRenderNode::updateGeometry(TraceGeometry &geometry, TraceRenderData &data)
{
    // Every drawing of the trace uses the first projection's reduction; the
    // chart gives each trace one projection.
    const QMatrix4x4 matrix = data.matrices.empty() ? QMatrix4x4() : data.matrices.front();
    if (geometry.built && data.uploadRange.isEmpty() && geometry.matrix == matrix && geometry.size == m_size
        && geometry.minY == data.minY && geometry.maxY == data.maxY)
        return;
    while (!data.uploadRange.isEmpty())
        data.uploadRange.take(false);
    geometry.built = true;
    geometry.matrix = matrix;
    geometry.size = m_size;
    geometry.minY = data.minY;
    geometry.maxY = data.maxY;
    geometry.runs.clear();

    std::vector<TracePoint> kept;
    std::vector<SegmentVertex> vertices;
    DirtyRange pieces = data.dataRange;
    while (!pieces.isEmpty()) {
        const DirtyRange::Piece piece = pieces.take(true);
        const int count = std::min(piece.count, int(data.points.size()) - piece.offset);
        if (count <= 0)
            break;
        reduceToPixelColumns(data.points.data() + piece.offset, count, matrix, m_size.width(), kept);
        simplifyInPixels(kept, matrix, m_size, data.minY, data.maxY);
        const int first = int(vertices.size());
        appendSegments(kept, vertices);
        if (int(vertices.size()) > first)
            geometry.runs.emplace_back(first, int(vertices.size()) - first);
    }
    geometry.buffer->allocate(vertices.data(), int(sizeof(SegmentVertex) * vertices.size()));
}

AbstractTrace *OpenGLRenderNode::traceAt(const QPoint &position)
{
    if (m_traces.empty() || !m_pickingFramebuffer || m_pickingDirty)
        return nullptr;
    // Events outside the buffer (a release after dragging off the chart)
    // hit nothing; reading there would give undefined pixels.
    const QSize size = m_pickingFramebuffer->size();
    if (position.x() < 0 || position.y() < 0 || position.x() >= size.width() || position.y() >= size.height())
        return nullptr;
    m_pickingFramebuffer->bind();
    uchar pixel[4] = {0, 0, 0, 0};
    // Rows of the buffer count from the bottom; the image node mirrors them.
    glReadPixels(position.x(), size.height() - 1 - position.y(), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (pixel[3] != 255)
        return nullptr;
    const int k = pixel[0] + 256 * pixel[1] + 65536 * pixel[2];
    if (k < 0 || k >= int(m_pickList.size()))
        return nullptr;
    return m_pickList[size_t(k)];
}

void OpenGLRenderNode::pickTraces()
{
    if (m_pendingEvents.empty())
        return;
    for (const auto &event : m_pendingEvents) {
        const QPoint position = event->pos();
        AbstractTrace *trace = traceAt(position);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (trace) {
                m_pressed = true;
                m_pressPosition = position;
                m_pressTrace = trace;
                m_responses.push_back({MouseEventResponse::Kind::Pressed, position, trace});
            }
            break;
        case QEvent::MouseButtonRelease:
            m_responses.push_back({MouseEventResponse::Kind::Released, m_pressPosition, m_pressTrace});
            if (m_pressed)
                m_responses.push_back({MouseEventResponse::Kind::Clicked, m_pressPosition, m_pressTrace});
            if (m_hoverTrace == m_pressTrace && m_hoverTrace != trace) {
                if (m_hoverTrace)
                    m_responses.push_back({MouseEventResponse::Kind::HoverLeave, position, m_hoverTrace});
                m_hoverTrace = nullptr;
            }
            m_pressTrace = nullptr;
            m_pressed = false;
            break;
        case QEvent::MouseButtonDblClick:
            if (trace)
                m_responses.push_back({MouseEventResponse::Kind::DoubleClicked, position, trace});
            break;
        case QEvent::MouseMove:
            if (trace == m_hoverTrace)
                break;
            if (m_hoverTrace)
                m_responses.push_back({MouseEventResponse::Kind::HoverLeave, position, m_hoverTrace});
            if (trace)
                m_responses.push_back({MouseEventResponse::Kind::HoverEnter, position, trace});
            m_hoverTrace = trace;
            break;
        default:
            break;
        }
    }
    QOpenGLFramebufferObject::bindDefault();
    m_pendingEvents.clear();
}

} // namespace Frontend
} // namespace Korvel

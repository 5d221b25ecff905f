// Painting: paint requests and contexts, stock pens and brushes, bitmaps,
// rectangles and block copies onto a dialog's surface.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QTimer>

#include <optional>
#include <set>

#include "app/platform/internal.h"

namespace {

// Draws into in-memory images: a window's context paints on its dialog's surface, a memory context
// on the bitmap selected into it. Object and context handles are plain pointers, looked up in the
// sets of live ones before they are followed. Invalidating part of a dialog grows its invalid
// region and queues one timer that sends WM_PAINT; BeginPaint turns that region into the context's
// clip and EndPaint frees the context. Rectangle, BitBlt and DrawImageOnDC share DrawOn, which
// finds the image, clips, paints and asks the widget to update.
struct GdiObject {
    enum Kind { Pen, Brush, Bitmap } kind = Pen;
    bool stock = false;
    bool empty = false;  // the null pen or brush
    QColor color;
    QImage image;
    // DeleteObject refuses a non-stock object while this is above zero.
    int selections = 0;
};

}  // namespace

// The context borrows its pen, brush and bitmap: freeing it deletes none of them.
struct HDC__ {
    HWND window = nullptr;  // a window's context; NULL for a memory context
    // Set by BeginPaint to the invalid region; without a value, drawing reaches the whole image.
    std::optional<QRegion> clip;
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* bitmap = nullptr;
};

namespace {

// Membership here is what makes an object handle valid, so creating or deleting an object must
// update the set too.
std::set<GdiObject*>& Objects() {
    static std::set<GdiObject*> objects;
    return objects;
}
std::set<HDC>& Contexts() {
    static std::set<HDC> contexts;
    return contexts;
}

// Builds the table on the first call and registers its entries in Objects, so stock handles pass
// the same check as created ones. An index outside 0 to 9 gives null.
GdiObject* Stock(int index) {
    static GdiObject stock[10];
    static bool made = false;
    if (!made) {
        made = true;
        const QColor greys[] = {Qt::white, QColor(192, 192, 192), QColor(128, 128, 128), QColor(64, 64, 64), Qt::black};
        for (int i = 0; i <= 4; ++i) stock[i] = GdiObject{GdiObject::Brush, true, false, greys[i], {}, 0};
        stock[NULL_BRUSH] = GdiObject{GdiObject::Brush, true, true, {}, {}, 0};
        stock[WHITE_PEN] = GdiObject{GdiObject::Pen, true, false, Qt::white, {}, 0};
        stock[BLACK_PEN] = GdiObject{GdiObject::Pen, true, false, Qt::black, {}, 0};
        stock[NULL_PEN] = GdiObject{GdiObject::Pen, true, true, {}, {}, 0};
        // What a fresh memory context holds: one white pixel.
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(Qt::white);
        stock[9] = GdiObject{GdiObject::Bitmap, true, false, {}, one, 0};
        for (GdiObject& o : stock) Objects().insert(&o);
    }
    return index >= 0 && index < 10 ? &stock[index] : nullptr;
}

GdiObject* Object(HGDIOBJ handle) {
    // Makes sure the stock objects are registered before the lookup.
    Stock(0);
    auto* o = static_cast<GdiObject*>(handle);
    // The pointer is only compared until it is found in the set, so a deleted object's handle is
    // turned away without being read.
    return o && Objects().count(o) ? o : nullptr;
}

HDC__* Context(HDC dc) {
    if (dc && Contexts().count(dc)) return dc;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HDC NewContext(HWND window) {
    HDC dc = new HDC__;
    dc->window = window;
    dc->pen = Stock(BLACK_PEN);
    dc->brush = Stock(WHITE_BRUSH);
    if (!window) {
        dc->bitmap = Stock(9);
        // Counted here because FreeContext and SelectObject each take one off when the bitmap
        // leaves the context.
        dc->bitmap->selections++;
    }
    Contexts().insert(dc);
    return dc;
}

void FreeContext(HDC dc) {
    // Releases the hold on the bitmap, so that DeleteObject can free it once the context is gone.
    if (dc->bitmap) dc->bitmap->selections--;
    Contexts().erase(dc);
    delete dc;
}

// Looked up afresh for each operation, since ResizeSurface replaces the surface and the window may
// be gone by now. Null when there are no pixels to work on.
QImage* Target(HDC__* dc) {
    if (dc->window) {
        platform::Window* w = platform::Live(dc->window);
        return w && !w->surface.isNull() ? &w->surface : nullptr;
    }
    return dc->bitmap && !dc->bitmap->image.isNull() ? &dc->bitmap->image : nullptr;
}

// Runs paint on the context's image within its clip; false when the context is invalid or has no
// image. The painter's own block ends the painting before the widget is asked to show the result.
template <class Paint>
bool DrawOn(HDC dc, Paint paint) {
    HDC__* c = Context(dc);
    if (!c) return false;
    QImage* target = Target(c);
    if (!target) return false;
    {
        QPainter painter(target);
        if (c->clip) painter.setClipRegion(*c->clip);
        paint(painter);
    }
    if (c->window)
        if (platform::Window* w = platform::Live(c->window); w && w->widget) w->widget->update();
    return true;
}

HGDIOBJ ToHandle(GdiObject* o) { return static_cast<HGDIOBJ>(o); }

}  // namespace

namespace platform {

void ResizeSurface(Window* dialog, int width, int height) {
    if (dialog->surface.width() == width && dialog->surface.height() == height) return;
    QImage surface(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    surface.fill(Qt::white);
    if (!dialog->surface.isNull()) {
        QPainter painter(&surface);
        // Keeps the old pixels at the top left; whatever the new size adds stays white.
        painter.drawImage(0, 0, dialog->surface);
    }
    dialog->surface = surface;
    // Must follow the assignment, because InvalidateRect clips to the current surface and would
    // otherwise miss the added area.
    InvalidateRect(Handle(dialog), nullptr, TRUE);
}

void PaintPending(Window* dialog) {
    // Taken before the message is sent: the dialog procedure may destroy the window, and the
    // pointer may be followed afterwards only if the handle is still live.
    HWND handle = Handle(dialog);
    if (dialog->invalid.isEmpty() || dialog->ended) return;
    SendToDialog(dialog, WM_PAINT, 0, 0);
    // A procedure that does not paint leaves the default: erase and validate.
    if (Live(handle) && !dialog->invalid.isEmpty()) {
        PAINTSTRUCT paint;
        BeginPaint(handle, &paint);
        EndPaint(handle, &paint);
    }
}

// Walks a copy of the stack, since a dialog procedure that opens or closes a dialog while painting
// would change the original under the loop.
void PaintAllPending() {
    for (HWND d : std::vector<HWND>(DialogStack()))
        if (Window* w = Live(d)) PaintPending(w);
}

bool DrawImageOnDC(HDC dc, const QRect& destination, const QImage& image, const QRectF& source) {
    return DrawOn(dc, [&](QPainter& painter) {
        // Without smoothing, scaling repeats or drops whole pixels and blends no colours.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(destination), image, source);
    });
}

// Puts a 14-byte BMP file header before the DIB so that Qt's reader accepts it. The work lies in
// finding where the pixels start, after header, masks and palette. Returns a null image on
// malformed data.
QImage DecodePackedDib(const uint8_t* data, size_t size) {
    ByteReader r{data, size};
    uint32_t headerSize = r.Dword();
    if (!r.ok || headerSize < 12 || headerSize > size) return {};
    size_t paletteBytes = 0, maskBytes = 0;
    if (headerSize == 12) {
        r.Dword();  // width, height
        r.Word();
        int bits = r.Word();
        // The old 12-byte header has three-byte palette entries: 8 bits give 3 << 8 = 768 bytes.
        if (bits <= 8) paletteBytes = size_t(3) << bits;
    } else {
        // Skips to the bit count, then past the sizes and resolutions to the number of colours
        // used.
        r.pos = 14;
        int bits = r.Word();
        uint32_t compression = r.Dword();
        r.pos = 32;
        uint32_t used = r.Dword();
        if (!r.ok || used > 65536) return {};
        if (used)
            paletteBytes = size_t(used) * 4;
        else if (bits <= 8)
            paletteBytes = size_t(4) << bits;
        // With bit fields, a 40-byte header is followed by three four-byte colour masks, which
        // push the pixels back.
        if (compression == 3 && headerSize == 40) maskBytes = 12;
    }
    // For a 40-byte header, 8 bits and no colour count: 14 + 40 + 1024 = 1078.
    size_t offset = 14 + headerSize + paletteBytes + maskBytes;
    if (offset - 14 > size) return {};
    QByteArray file;
    file.reserve(qsizetype(14 + size));
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.append(char((v >> (8 * i)) & 0xFF));
    };
    file.append("BM", 2);
    put32(uint32_t(14 + size));
    put32(0);
    put32(uint32_t(offset));
    file.append(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage image;
    if (!image.loadFromData(file, "BMP")) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

// The pointer leads into the object itself and lasts until DeleteObject frees it.
const QImage* BitmapImage(HBITMAP bitmap) {
    GdiObject* o = Object(bitmap);
    return o && o->kind == GdiObject::Bitmap ? &o->image : nullptr;
}

}  // namespace platform

using namespace platform;

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    Window* w = Live(window);
    if (!w || w->kind != WindowKind::Dialog || !paint) return nullptr;
    HDC dc = NewContext(window);
    // Copied before the region is cleared below, so drawing stays within what was invalid.
    dc->clip = w->invalid;
    QRect bounds = w->invalid.boundingRect();
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->fErase = w->erase;
    // RECT's right and bottom lie one past the last pixel: columns 10 to 19 give left 10, right
    // 20.
    paint->rcPaint = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    if (w->erase) {
        QPainter painter(&w->surface);
        painter.setClipRegion(w->invalid);
        painter.fillRect(w->surface.rect(), Qt::white);
    }
    // Validates the window; without this PaintPending would find it still invalid and paint again.
    w->invalid = QRegion();
    w->erase = false;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    // Frees the context only if it is live and belongs to this window.
    if (HDC__* dc = Context(paint->hdc); dc && dc->window == window) FreeContext(dc);
    if (Window* w = Live(window); w && w->widget) w->widget->update();
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    Window* w = Live(window);
    if (!w) return FALSE;
    if (w->kind != WindowKind::Dialog) {
        if (w->widget) w->widget->update();
        return TRUE;
    }
    QRect all = w->surface.rect();
    // QRect takes the last pixel inclusively, hence the - 1: a RECT from 0 to 10 covers pixels 0
    // to 9.
    QRect part = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)) : all;
    part = part.intersected(all);
    if (part.isEmpty()) return TRUE;
    w->invalid += part;
    // Once asked for, an erase stays due until the next BeginPaint, even if later calls pass
    // FALSE.
    w->erase = w->erase || erase;
    // Further calls before the timer fires only grow the region, so they share one WM_PAINT.
    if (!w->paintQueued) {
        w->paintQueued = true;
        EnsureApplication();
        // The device paints when nothing else waits in the queue.
        QTimer::singleShot(0, qApp, [later = Remember(window)] {
            // Null if the window went away while the paint waited.
            if (Window* d = Recall(later)) {
                // Cleared before painting, so that an invalidation made during WM_PAINT can queue
                // another.
                d->paintQueued = false;
                PaintPending(d);
            }
        });
    }
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    Window* w = Live(window);
    if (!w) return FALSE;
    // Paints at once; a timer still queued then finds an empty region and does nothing.
    if (w->kind == WindowKind::Dialog) PaintPending(w);
    return TRUE;
}

HGDIOBJ GetStockObject(int object) {
    // The bound also keeps the one-pixel bitmap in slot 9 out of callers' reach.
    if (object < 0 || object > NULL_PEN) return nullptr;
    return ToHandle(Stock(object));
}

// The object's kind picks the slot it goes into. Returns the object it replaces, which the caller
// can select back later.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    HDC__* c = Context(dc);
    GdiObject* o = Object(object);
    if (!c || !o) return nullptr;
    GdiObject** slot = o->kind == GdiObject::Pen ? &c->pen : o->kind == GdiObject::Brush ? &c->brush : &c->bitmap;
    if (o->kind == GdiObject::Bitmap && c->window) return nullptr;  // only memory contexts hold bitmaps
    GdiObject* previous = *slot;
    if (previous) previous->selections--;
    o->selections++;
    *slot = o;
    return ToHandle(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiObject* o = Object(object);
    if (!o) return FALSE;
    // Deleting a stock object succeeds but leaves it in place.
    if (o->stock) return TRUE;
    if (o->selections > 0) return FALSE;  // still selected into a context
    Objects().erase(o);
    delete o;
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    HDC__* c = Context(dc);
    if (!c) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return TRUE;
    return DrawOn(dc, [&](QPainter& painter) {
        QRect inside(left, top, right - left, bottom - top);
        if (!c->brush->empty) painter.fillRect(inside, c->brush->color);
        if (!c->pen->empty) {
            painter.setPen(QPen(c->pen->color, 0));
            painter.setBrush(Qt::NoBrush);
            // Qt's outline reaches one pixel beyond the given size, so it is drawn one smaller:
            // for 0 to 10 the lines fall on 0 and 9, inside the filled area.
            painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
        }
    });
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    const ResourceEntry* e = FindEntry(instance, name, RT_BITMAP);
    if (!e) return nullptr;
    QImage image = DecodePackedDib(static_cast<const uint8_t*>(e->data), e->size);
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Belongs to the caller, who frees it with DeleteObject.
    auto* o = new GdiObject{GdiObject::Bitmap, false, false, {}, image, 0};
    Objects().insert(o);
    return reinterpret_cast<HBITMAP>(o);
}

HDC CreateCompatibleDC(HDC dc) {
    // The given context is only checked, and NULL is accepted; the new one starts with the
    // one-pixel bitmap whatever was passed.
    if (dc && !Context(dc)) return nullptr;
    return NewContext(nullptr);
}

BOOL DeleteDC(HDC dc) {
    HDC__* c = Context(dc);
    if (!c) return FALSE;
    FreeContext(c);
    return TRUE;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    HDC__* s = Context(source);
    if (!s || !Context(destination)) return FALSE;
    if (rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QImage* from = Target(s);
    if (!from) return FALSE;
    // Copied out first, so that source and destination may overlap on the same image.
    QImage part = from->copy(sourceX, sourceY, width, height);
    return DrawOn(destination, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(x, y), part);
    });
}

COLORREF GetPixel(HDC dc, int x, int y) {
    HDC__* c = Context(dc);
    QImage* target = c ? Target(c) : nullptr;
    // This value cannot be mistaken for a colour, since RGB leaves the top byte zero.
    if (!target || !target->rect().contains(x, y)) return 0xFFFFFFFFu;
    QRgb p = target->pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// The component library and the imaging service: an image file held in
// memory, decoded by Qt's own image reader, drawn scaled into a rectangle.
#include <QByteArray>
#include <QImage>

#include <atomic>

#include "app/platform/internal.h"

// Offers a small COM-style library whose one creatable class is an imaging factory. A thread calls
// CoInitializeEx, gets the factory from CoCreateInstance, has it decode a memory buffer into an
// Image, and draws that on a context through platform::DrawImageOnDC. Factory and images take
// their reference counting and interface lookup from ComObject and delete themselves at the last
// Release.
const CLSID CLSID_ImagingFactory = {0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const IID IID_IImagingFactory = {0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const IID IID_IImage = {0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Counted per thread, so initialising one thread does not let another create objects.
thread_local int initialisations = 0;

// Reference counting and the one interface a component object of this layer
// answers to (besides IUnknown).
template <class Interface, const IID& kInterfaceId>
class ComObject : public Interface {
public:
    // A successful query adds a reference that the caller must release; a failed one sets the
    // result to null.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == kInterfaceId || iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        // Nothing may touch the object after this, which is why the count is returned from a
        // local.
        if (left == 0) delete this;
        return left;
    }

protected:
    // Protected, so that outside code ends an object's life through Release, not delete; virtual,
    // so that the derived class's members go too.
    virtual ~ComObject() = default;

private:
    // Starts at one: the creator already holds a reference.
    std::atomic<ULONG> references_{1};
};

class Image final : public ComObject<IImage, IID_IImage> {
public:
    explicit Image(QImage image) : image_(std::move(image)) {}

    HRESULT GetPhysicalDimension(SIZE* size) override {
        if (!size) return E_POINTER;
        *size = SIZE{image_.width(), image_.height()};
        return S_OK;
    }
    HRESULT Draw(HDC dc, const RECT* destination, const RECT* source) override {
        if (!dc || !destination) return E_INVALIDARG;
        QRect to(destination->left, destination->top, destination->right - destination->left,
                 destination->bottom - destination->top);
        // In pixels; stays the whole image when no source is given.
        QRectF from(image_.rect());
        if (source) {
            // 0.01 mm units, by the image's resolution (96 dpi when it has none).
            auto pixels = [](LONG himetric, int dotsPerMeter) {
                // 3780 dots per metre is about 96 dpi: one inch, 2540 units, gives 2540 * 3780 /
                // 100000, or about 96 pixels.
                return double(himetric) * (dotsPerMeter > 0 ? dotsPerMeter : 3780) / 100000.0;
            };
            int dx = image_.dotsPerMeterX(), dy = image_.dotsPerMeterY();
            from = QRectF(QPointF(pixels(source->left, dx), pixels(source->top, dy)),
                          QPointF(pixels(source->right, dx), pixels(source->bottom, dy)));
        }
        // An empty destination counts as success, with nothing drawn.
        if (to.width() == 0 || to.height() == 0) return S_OK;
        return platform::DrawImageOnDC(dc, to, image_, from) ? S_OK : E_FAIL;
    }

private:
    QImage image_;
};

class ImagingFactory final : public ComObject<IImagingFactory, IID_IImagingFactory> {
public:
    HRESULT CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposalFlag,
                                  IImage** image) override {
        if (!image) return E_POINTER;
        *image = nullptr;
        if (!buffer || size == 0) return E_INVALIDARG;
        // Other flags would hand over the buffer, which this factory does not take on.
        if (disposalFlag != BufferDisposalFlagNone) return E_NOTIMPL;
        // The reader works on the caller's bytes without copying them; the decoded image has its
        // own pixels, so the buffer is not needed after the call.
        QImage decoded;
        // The whole file image goes to the reader, which picks the format
        // from its header.
        if (!decoded.loadFromData(QByteArray::fromRawData(static_cast<const char*>(buffer), qsizetype(size))) ||
            decoded.isNull())
            return E_FAIL;
        *image = new Image(decoded.convertToFormat(QImage::Format_RGB32));
        return S_OK;
    }
};

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD flags) {
    // A refused call leaves the count alone and needs no CoUninitialize.
    if (reserved || (flags & ~DWORD(COINIT_APARTMENTTHREADED | 0xC))) return E_INVALIDARG;
    // S_FALSE means the thread was already initialised; it still counts and must be balanced.
    return initialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // A surplus call is ignored, so the count never drops below zero.
    if (initialisations > 0) --initialisations;
}

// Checks run in order: thread initialised, class and context known, no aggregation. The result is
// null on each failure after the pointer check.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (initialisations == 0) return CO_E_NOTINITIALIZED;
    if (!(clsid == CLSID_ImagingFactory) || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* factory = new ImagingFactory;
    HRESULT result = factory->QueryInterface(iid, object);
    // Drops the creator's reference. After a successful query the caller's is left, 1 + 1 - 1 = 1;
    // after a failed one the count reaches zero and the factory is deleted.
    factory->Release();
    return result;
}

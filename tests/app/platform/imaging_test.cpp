// Painting on a memory context: the imaging service scaling a 1-bit BMP
// file image into a rectangle, rectangles, bitmaps and block copies.
#include <gtest/gtest.h>

#include "app/platform/windows.h"
#include "tests/app/platform/test_resources.h"

namespace {

using testres::Bytes;

// A 40 x 40 white canvas and a 30 x 20 bitmap of 16 bits (5-5-5): left half
// red, right half blue.
class Painting : public ::testing::Test {
protected:
    // The entries only point at the bitmap bytes, and the instance does not copy them. The two
    // buffers are therefore members, which outlive every load a test makes.
    void SetUp() override {
        canvasBits_ = testres::Dib(40, 40, 24, [](int, int) { return 0xFFFFFFu; });
        pictureBits_ = testres::Dib(30, 20, 16, [](int x, int) { return x < 15 ? 0xFF0000u : 0x0000FFu; });
        const ResourceEntry entries[] = {
            {RT_BITMAP, MAKEINTRESOURCEW(1), canvasBits_.data(), DWORD(canvasBits_.size())},
            {RT_BITMAP, MAKEINTRESOURCEW(2), pictureBits_.data(), DWORD(pictureBits_.size())},
        };
        instance_ = CreateModuleInstance(entries, 2);
        canvas_ = LoadBitmapW(instance_, MAKEINTRESOURCEW(1));
        ASSERT_NE(canvas_, nullptr);
        dc_ = CreateCompatibleDC(nullptr);
        // The bitmap the new context came with is kept, because TearDown has to put it back before
        // the canvas can be deleted.
        old_ = SelectObject(dc_, canvas_);
        ASSERT_NE(old_, nullptr);
    }
    void TearDown() override {
        // The order matters: a bitmap that is still selected cannot be deleted, so the canvas
        // leaves the context first.
        SelectObject(dc_, old_);
        EXPECT_TRUE(DeleteDC(dc_));
        EXPECT_TRUE(DeleteObject(canvas_));
    }

    Bytes canvasBits_, pictureBits_;
    HINSTANCE instance_ = nullptr;
    HBITMAP canvas_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The pixel function gives 0 where x and y lie on the same side of 2: (0,0) and (3,3) give 0,
// (3,0) gives 1. The probes expect index 0 to come out black and 1 white.
TEST_F(Painting, ImagingScalesAOneBitBmpIntoTheRectangle) {
    // 4 x 4 modules: the top-left and bottom-right quarters dark.
    Bytes file = testres::BmpFile(testres::Dib(4, 4, 1, [](int x, int y) { return (x < 2) == (y < 2) ? 0u : 1u; }));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IImagingFactory* factory = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IImage* image = nullptr;
    ASSERT_EQ(factory->CreateImageFromBuffer(file.data(), UINT(file.size()), BufferDisposalFlagNone, &image), S_OK);
    file.assign(file.size(), 0xAA);  // the image holds what it read
    SIZE size{};
    image->GetPhysicalDimension(&size);
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 4);

    RECT destination{8, 8, 32, 32};  // 6 pixels per module
    EXPECT_EQ(image->Draw(dc_, &destination, nullptr), S_OK);
    // Both interfaces are released before CoUninitialize, since COM objects must not be used after
    // it.
    image->Release();
    factory->Release();
    CoUninitialize();

    struct Probe {
        int x, y;
        COLORREF colour;
    };
    // The probes sit on either side of each edge. The third module starts at 8 + 2 * 6 = 20, so 19
    // is the last pixel of the second. 31 is the last pixel inside, and 7 and 32 must keep the
    // canvas white. (32,20) lies right next to a dark quarter and so would show a copy one pixel
    // too wide.
    const Probe probes[] = {
        {8, 8, kBlack},   {19, 19, kBlack}, {20, 8, kWhite},  {31, 19, kWhite}, {8, 20, kWhite},
        {20, 20, kBlack}, {31, 31, kBlack}, {7, 7, kWhite},   {32, 32, kWhite}, {32, 20, kWhite},
    };
    for (const Probe& p : probes) EXPECT_EQ(GetPixel(dc_, p.x, p.y), p.colour) << p.x << "," << p.y;
}

// The first call has to come before CoInitializeEx. It also needs every earlier test in the
// process to have paired its own CoInitializeEx with CoUninitialize, or the expected error would
// not appear.
TEST_F(Painting, ImagingFailuresAreReported) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &object),
              CO_E_NOTINITIALIZED);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // An interface id stands in the class position here, so the class look-up itself fails. The
    // next call names a known class but asks for an interface the factory does not have, which is
    // a different error.
    EXPECT_EQ(CoCreateInstance(IID_IImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImage, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    IImagingFactory* factory = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    Bytes good = testres::BmpFile(testres::Dib(8, 8, 1, [](int, int) { return 1u; }));
    // A BMP file header takes 14 bytes and the usual info header 40, so a cut at 40 bytes falls
    // inside the second header.
    const Bytes truncated(good.begin(), good.begin() + 40);
    const Bytes garbage(200, 0x5A);
    for (const Bytes* bytes : {&truncated, &garbage}) {
        // The pointer starts out non-null on purpose, and is never followed. Only then does the
        // null check below prove that the failing call cleared it.
        IImage* image = reinterpret_cast<IImage*>(&object);
        EXPECT_TRUE(FAILED(factory->CreateImageFromBuffer(bytes->data(), UINT(bytes->size()), BufferDisposalFlagNone, &image)));
        EXPECT_EQ(image, nullptr);
    }
    factory->Release();
    CoUninitialize();
}

TEST_F(Painting, RectangleFillsInsideWithRightAndBottomExclusive) {
    // Stock objects belong to the system, so the test neither keeps the old pen and brush nor
    // deletes these.
    SelectObject(dc_, GetStockObject(BLACK_BRUSH));
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    // Corners 2 and 6 cover pixels 2 to 5 on both axes, which is why 5 is black and 6 still white.
    Rectangle(dc_, 2, 2, 6, 6);
    EXPECT_EQ(GetPixel(dc_, 2, 2), kBlack);
    EXPECT_EQ(GetPixel(dc_, 5, 5), kBlack);
    EXPECT_EQ(GetPixel(dc_, 6, 5), kWhite);
    EXPECT_EQ(GetPixel(dc_, 5, 6), kWhite);
    // The white stock pen and brush clear an area, as the paint does first.
    SelectObject(dc_, GetStockObject(WHITE_PEN));
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    Rectangle(dc_, 0, 0, 40, 40);
    EXPECT_EQ(GetPixel(dc_, 3, 3), kWhite);
}

TEST_F(Painting, BitmapResourcesAndBlockCopies) {
    HBITMAP picture = LoadBitmapW(instance_, MAKEINTRESOURCEW(2));
    ASSERT_NE(picture, nullptr);
    HDC source = CreateCompatibleDC(dc_);
    HGDIOBJ old = SelectObject(source, picture);
    EXPECT_FALSE(DeleteObject(picture));  // still selected
    // The copy covers x 5 to 34 and y 10 to 29. Its last pixel (34,29) comes from (29,19) in the
    // picture, in the blue half, while (4,10) and (5,30) lie just outside.
    EXPECT_TRUE(BitBlt(dc_, 5, 10, 30, 20, source, 0, 0, SRCCOPY));
    // Five bits a channel: full red and blue come back as at least 248.
    EXPECT_GE(GetPixel(dc_, 5, 10), RGB(248, 0, 0));
    // A COLORREF has red in its lowest byte, so the two bounds mean 0xF8 to 0xFF as plain numbers
    // and also force green and blue to zero.
    EXPECT_LE(GetPixel(dc_, 5, 10), RGB(255, 0, 0));
    EXPECT_GE(GetPixel(dc_, 34, 29), RGB(0, 0, 248));
    EXPECT_LE(GetPixel(dc_, 34, 29), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 4, 10), kWhite);
    EXPECT_EQ(GetPixel(dc_, 5, 30), kWhite);
    // Putting the old bitmap back frees the picture, so the DeleteObject that failed above
    // succeeds below.
    SelectObject(source, old);
    EXPECT_TRUE(DeleteDC(source));
    EXPECT_TRUE(DeleteObject(picture));
    // The handle died with the first DeleteDC, and a second delete must report failure.
    EXPECT_FALSE(DeleteDC(source));
}

}  // namespace

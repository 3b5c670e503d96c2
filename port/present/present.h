#pragma once
// Puts a 32-bit picture (red in bits 0-7, green 8-15, blue 16-23, top byte
// ignored) into a rectangle of the game window. The main path draws through
// SDL's GPU API with a small fragment program (sharp scaling, CRT look,
// curved glass); without a GPU device it falls back to SDL's 2D renderer and
// does the same effects on the CPU through a per-output-pixel map.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace port {

// The display shape and scaling as the display features give them.
enum Shape : int {
    kShapeFourThree = 0,
    kShapeSquarePixels = 1,
    kShapeFill = 2,
    kShapeWide = 3,
};

enum Scaling : int {
    kScalingSharp = 0,
    kScalingWholePixels = 1,
    kScalingSmooth = 2,
};

// Width-to-height ratio of the shown picture.
float PictureShape(int columns, int rows, Shape shape, float given);

// The destination rectangle of a picture in an output, single precision.
SDL_FRect FitPicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, Shape shape,
                     Scaling scaling);

// Whether every device Vulkan offers does its work on the processor (Mesa's
// lavapipe, say), so the GPU path would too; `name` gets the first device's
// name. False without Vulkan or without a device. SDL's video must be up.
bool VulkanOnProcessorOnly(std::string& name);

// The compiled shaders (made by the build from port/present/shaders).
extern const unsigned char k_present_vert_spirv[];
extern const size_t k_present_vert_spirv_size;
extern const unsigned char k_present_frag_spirv[];
extern const size_t k_present_frag_spirv_size;
extern const unsigned char k_present_vert_msl[];
extern const size_t k_present_vert_msl_size;
extern const unsigned char k_present_frag_msl[];
extern const size_t k_present_frag_msl_size;

class Presenter {
public:
    SDL_Window* window = nullptr;
    Scaling scaling = kScalingSharp;
    int32_t crt = 0;
    bool curvature = false;
    std::vector<uint32_t> effectPixels;
    int32_t mapSourceWidth = 0, mapSourceHeight = 0, mapWidth = 0, mapHeight = 0;
    int32_t mapCrt = -1, mapScaling = 0;
    bool mapCurvature = false;
    std::vector<uint64_t> map;
    SDL_GPUDevice* device = nullptr;
    SDL_GPUGraphicsPipeline* pipeline = nullptr;
    SDL_GPUSampler* sampler = nullptr;
    SDL_GPUTexture* texture = nullptr;
    SDL_GPUTransferBuffer* transfer = nullptr;
    int32_t textureWidth = 0, textureHeight = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* pictureTexture = nullptr;
    SDL_Texture* scaledTexture = nullptr;
    int32_t scaledFactor = 0;

    Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;
    ~Presenter();

    // GPU path when asked and possible, else the 2D renderer. True with the
    // GPU's refusal left in `error` when the renderer took over.
    bool Open(SDL_Window* window, bool gpu, std::string& error);
    // The GPU path; a null window prepares off-screen use.
    bool OpenGpu(SDL_Window* window, std::string& error);
    bool MakePipeline(SDL_GPUTextureFormat format, std::string& error);
    bool Size(int& width, int& height) const;
    bool Upload(SDL_GPUCommandBuffer* commands, const uint32_t* pixels, int width, int height);
    void Draw(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, const SDL_FRect& rect);
    // Whether the frame was submitted (GPU) or presented (renderer).
    bool Show(const uint32_t* pixels, int width, int height, const SDL_FRect& rect);
    // Draws off screen through the GPU program; `out` gets outputWidth x
    // outputHeight pixels in the picture format with the top byte 255.
    static bool Render(const uint32_t* pixels, int width, int height, int outputWidth, int outputHeight,
                       const SDL_FRect& rect, Scaling scaling, std::vector<uint32_t>& out, std::string& error,
                       int crt, bool curvature);
    void Close();

    // The renderer path's CPU effects: fills effectPixels (the rectangle's
    // size rounded up) from the picture, rebuilding the map only when the
    // geometry or settings changed; `rebuilt` tells whether it was. False for
    // a picture the map cannot index (more than kEffectMapMaxPixels), which
    // is then shown without effects.
    bool Effects(const uint32_t* pixels, int width, int height, const SDL_FRect& rect, bool& rebuilt);

private:
    std::vector<uint32_t> bloomPixels;  // per source pixel, remade each frame


    bool ShowGpu(const uint32_t* pixels, int width, int height, const SDL_FRect& rect);
    bool ShowRenderer(const uint32_t* pixels, int width, int height, const SDL_FRect& rect);
    bool RendererTexture(int width, int height);
};

}  // namespace port

/*
 * Fits a picture into an output rectangle and shows it there, through an SDL GPU pipeline or
 * through SDL's 2D renderer. Open settles the path by setting either the device or the renderer,
 * and Show goes by which one it finds. On the GPU path Upload and then Draw record into one
 * command buffer; Render runs the same two steps into an off-screen texture and reads the pixels
 * back. On the renderer path Effects may first swap the picture for one processed at output size.
 * Both paths keep the current source texture's size in textureWidth and textureHeight, which the
 * scale factors are worked out from.
 */
#include "port/present/present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "port/present/present_effects.h"

namespace port {

namespace {

// What the fragment program reads as its one uniform block.
struct Sizes {
    // Draw fills this: the source size in pixels, the enlargement per axis, then the rectangle's
    // width and height, the CRT level and the curvature switch as 0 or 1.
    float size[2];
    float scale[2];
    float effects[4];
};
// The bytes go to the shader as they lie, eight floats of 4 bytes, so a changed field needs the
// same change in the fragment program.
static_assert(sizeof(Sizes) == 32);

// The vertex program's one uniform block: the effect switches, which it
// hands on to the fragment program unchanged.
struct Switches {
    // Both values are copied from Sizes::effects[2] and [3] in Draw, so the two programs see the
    // same switches.
    float crt;
    float curvature;
};

std::string SdlError() { return SDL_GetError(); }

}  // namespace

// Only kShapeFill uses `given`, and only square pixels divide by `rows`, which must not be 0
// there. The last line serves the 4:3 and wide shapes alike: 384 columns give 1.333, 512 columns
// give 1.778.
float PictureShape(int columns, int rows, Shape shape, float given) {
    if (shape == kShapeSquarePixels) return float(columns) / float(rows);
    if (shape == kShapeFill) return given;
    // 4:3 at 384 columns, so a widened picture keeps the pixels' shape.
    return float(columns) * 1.3333334f / 384.0f;
}

SDL_FRect FitPicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, Shape shape,
                     Scaling scaling) {
    const float ow = float(outputWidth), oh = float(outputHeight);
    if (shape == kShapeFill) {
        // Whole multiples count for the height only; the width still spans the output. A 224-line
        // picture in 1080 lines gets k = 4, so 896 lines starting at 92. With k = 0 the picture
        // fills the whole output instead.
        const int k = pictureHeight > 0 ? outputHeight / pictureHeight : 0;
        if (scaling == kScalingWholePixels && k >= 1) {
            const float h = float(k * pictureHeight);
            return {0.0f, std::floor((oh - h) / 2.0f), ow, h};
        }
        return {0.0f, 0.0f, ow, oh};
    }
    const float aspect = shape == kShapeSquarePixels ? float(pictureWidth) / float(pictureHeight)
                                                     : float(pictureWidth) * 1.3333334f / 384.0f;
    if (scaling == kScalingWholePixels && pictureHeight > 0) {
        // Takes the largest multiple whose width also fits. For 384 x 224 at 4:3 in 1000 x 960, m
        // = 4 would be 1195 wide, so m = 3 wins with 896 x 672 at (52, 144). Flooring keeps the
        // corner on a whole pixel. If not even m = 1 fits, the fractional fit below takes over.
        for (int m = outputHeight / pictureHeight; m >= 1; --m) {
            const float h = float(m * pictureHeight);
            const float w = std::roundf(h * aspect);
            if (w <= ow) return {std::floor((ow - w) / 2.0f), std::floor((oh - h) / 2.0f), w, h};
        }
    }
    // The height limits first, then the width: 4:3 in 1920 x 1080 gives 1440 x 1080 at x = 240,
    // while in 1000 x 1080 the width is cut to 1000 and the height follows as 750.
    const float w = std::min(oh * aspect, ow);
    const float h = w / aspect;
    return {(ow - w) / 2.0f, (oh - h) / 2.0f, w, h};
}

Presenter::~Presenter() { Close(); }

bool Presenter::Open(SDL_Window* target, bool gpu, std::string& error) {
    window = target;
    // A failed OpenGpu leaves `device` null, which is what makes Show take the renderer path
    // later.
    if (gpu && OpenGpu(target, error)) return true;
    // The GPU's refusal stays in `error` for the caller to report.
    // SDL's software renderer would otherwise show its pixels through an
    // OpenGL texture, which without a graphics processor costs many times
    // the drawing; X11's own image transfer shows the same pixels. A setting
    // from the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    renderer = SDL_CreateRenderer(target, nullptr);
    if (!renderer) {
        error = SdlError();
        return false;
    }
    // Presenting does not wait for the display here either. The result is ignored, so a refusal
    // does not stop the opening.
    SDL_SetRenderVSync(renderer, 0);
    return true;
}

bool Presenter::OpenGpu(SDL_Window* target, std::string& error) {
    // Offering both shader formats lets SDL choose a backend that takes either; MakePipeline then
    // asks the device which one it got.
    device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_MSL, false, nullptr);
    if (!device) {
        error = SdlError();
        return false;
    }
    SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    if (target) {
        // The window must be claimed before its present modes and swapchain format can be asked
        // for. On failure only the device is destroyed, since Close would also release a window
        // that was never claimed.
        if (!SDL_ClaimWindowForGPUDevice(device, target)) {
            error = SdlError();
            SDL_DestroyGPUDevice(device);
            device = nullptr;
            return false;
        }
        window = target;
        // Presenting never waits for the display; the loop paces itself.
        for (SDL_GPUPresentMode mode : {SDL_GPU_PRESENTMODE_IMMEDIATE, SDL_GPU_PRESENTMODE_MAILBOX}) {
            // Immediate is tried before mailbox. If neither is supported, the swapchain keeps the
            // settings it got when claimed.
            if (SDL_WindowSupportsGPUPresentMode(device, target, mode)) {
                SDL_SetGPUSwapchainParameters(device, target, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, mode);
                break;
            }
        }
        // Asked after the swapchain parameters are set, because the composition decides the
        // format, and the pipeline's colour target must match the texture it draws into.
        format = SDL_GetGPUSwapchainTextureFormat(device, target);
    }
    if (!MakePipeline(format, error)) {
        Close();
        return false;
    }
    return true;
}

// Succeeds only with both pipeline and sampler. Whatever was made before a failure stays in the
// members, and Close releases it.
bool Presenter::MakePipeline(SDL_GPUTextureFormat format, std::string& error) {
    const bool msl = (SDL_GetGPUShaderFormats(device) & SDL_GPU_SHADERFORMAT_MSL) != 0;
    auto makeShader = [&](SDL_GPUShaderStage stage, const unsigned char* spirv, size_t spirvSize,
                          const unsigned char* metal, size_t metalSize, Uint32 samplers, Uint32 uniforms) {
        SDL_GPUShaderCreateInfo info{};
        info.code = msl ? metal : spirv;
        info.code_size = msl ? metalSize : spirvSize;
        // Metal does not allow a shader function called main, hence the different entry point.
        info.entrypoint = msl ? "main0" : "main";
        info.format = msl ? SDL_GPU_SHADERFORMAT_MSL : SDL_GPU_SHADERFORMAT_SPIRV;
        info.stage = stage;
        info.num_samplers = samplers;
        info.num_uniform_buffers = uniforms;
        return SDL_CreateGPUShader(device, &info);
    };
    // The last two arguments are the sampler and uniform buffer counts, which must agree with what
    // each compiled shader declares.
    SDL_GPUShader* vertex = makeShader(SDL_GPU_SHADERSTAGE_VERTEX, k_present_vert_spirv, k_present_vert_spirv_size,
                                       k_present_vert_msl, k_present_vert_msl_size, 0, 1);
    SDL_GPUShader* fragment = makeShader(SDL_GPU_SHADERSTAGE_FRAGMENT, k_present_frag_spirv,
                                         k_present_frag_spirv_size, k_present_frag_msl, k_present_frag_msl_size, 1, 1);
    if (vertex && fragment) {
        SDL_GPUColorTargetDescription colour{};
        colour.format = format;
        SDL_GPUGraphicsPipelineCreateInfo info{};
        info.vertex_shader = vertex;
        info.fragment_shader = fragment;
        // No vertex input is described, so the vertex program has to work out its positions from
        // the vertex index alone.
        info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
        info.target_info.color_target_descriptions = &colour;
        info.target_info.num_color_targets = 1;
        pipeline = SDL_CreateGPUGraphicsPipeline(device, &info);
    }
    // Keep the first failure's text: releasing may set another.
    std::string failure = (vertex && fragment && pipeline) ? std::string() : SdlError();
    // A finished pipeline no longer needs the shader objects, so they go on success and on failure
    // alike.
    if (vertex) SDL_ReleaseGPUShader(device, vertex);
    if (fragment) SDL_ReleaseGPUShader(device, fragment);

    SDL_GPUSamplerCreateInfo samplerInfo{};
    samplerInfo.min_filter = SDL_GPU_FILTER_LINEAR;
    samplerInfo.mag_filter = SDL_GPU_FILTER_LINEAR;
    samplerInfo.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    // Clamping keeps linear filtering at the picture's border from blending in the opposite edge.
    samplerInfo.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    samplerInfo.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    samplerInfo.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler = SDL_CreateGPUSampler(device, &samplerInfo);
    // A sampler error is reported only if the shaders and pipeline succeeded, so the first cause
    // is the one kept.
    if (!sampler && failure.empty()) failure = SdlError();
    if (pipeline && sampler) return true;
    error = failure;
    return false;
}

// Both calls answer in pixels rather than window coordinates, which differ on high-density
// displays. FitPicture needs pixels.
bool Presenter::Size(int& width, int& height) const {
    if (renderer) return SDL_GetRenderOutputSize(renderer, &width, &height);
    return SDL_GetWindowSizeInPixels(window, &width, &height);
}

// Records the copy of one frame into `commands`. It must come before Draw, because a copy pass
// cannot be open inside a render pass and Draw samples the texture filled here.
bool Presenter::Upload(SDL_GPUCommandBuffer* commands, const uint32_t* pixels, int width, int height) {
    // The null checks matter because the new size is recorded below even when creation fails;
    // without them the next frame of the same size would not try again.
    if (width != textureWidth || height != textureHeight || !texture || !transfer) {
        if (transfer) SDL_ReleaseGPUTransferBuffer(device, transfer);
        if (texture) SDL_ReleaseGPUTexture(device, texture);
        transfer = nullptr;
        texture = nullptr;
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
        info.width = Uint32(width);
        info.height = Uint32(height);
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        texture = SDL_CreateGPUTexture(device, &info);
        SDL_GPUTransferBufferCreateInfo bufferInfo{};
        bufferInfo.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        // Four bytes per pixel with no row padding: 384 x 224 takes 344064 bytes.
        bufferInfo.size = Uint32(width) * Uint32(height) * 4;
        transfer = SDL_CreateGPUTransferBuffer(device, &bufferInfo);
        textureWidth = width;
        textureHeight = height;
    }
    if (!texture || !transfer) return false;
    // Cycling (true) gives fresh memory if an earlier frame's copy still reads this buffer, so the
    // CPU neither waits nor overwrites data in use.
    void* mapped = SDL_MapGPUTransferBuffer(device, transfer, true);
    if (!mapped) return false;
    // The picture's byte order (red lowest) is exactly R8G8B8A8.
    std::memcpy(mapped, pixels, size_t(width) * size_t(height) * 4);
    SDL_UnmapGPUTransferBuffer(device, transfer);

    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    // Row length and row count stay 0, which SDL takes as tightly packed, just as the memcpy laid
    // the rows out.
    SDL_GPUTextureTransferInfo from{};
    from.transfer_buffer = transfer;
    SDL_GPUTextureRegion to{};
    to.texture = texture;
    to.w = Uint32(width);
    to.h = Uint32(height);
    to.d = 1;
    // Cycling the texture leaves frames still in flight their old contents. Nothing is lost by it,
    // since the whole texture is overwritten.
    SDL_UploadToGPUTexture(copy, &from, &to, true);
    SDL_EndGPUCopyPass(copy);
    return true;
}

// Reads texture, sampler, pipeline and the settings from the members, so these must be in place
// first: the pipeline from MakePipeline, the texture from Upload.
void Presenter::Draw(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, const SDL_FRect& rect) {
    SDL_GPUColorTargetInfo colour{};
    colour.texture = target;
    colour.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
    // The clear covers the whole target, not just the viewport, and so paints the black bars
    // around the picture.
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr);
    if (!pass) return;
    SDL_BindGPUGraphicsPipeline(pass, pipeline);
    // The viewport maps clip space onto the rectangle, which is how the picture gets its position
    // and size.
    const SDL_GPUViewport viewport{rect.x, rect.y, rect.w, rect.h, 0.0f, 1.0f};
    SDL_SetGPUViewport(pass, &viewport);
    const SDL_GPUTextureSamplerBinding binding{texture, sampler};
    SDL_BindGPUFragmentSamplers(pass, 0, &binding, 1);
    Sizes sizes{};
    sizes.size[0] = float(textureWidth);
    sizes.size[1] = float(textureHeight);
    if (scaling == kScalingSmooth) {
        sizes.scale[0] = sizes.scale[1] = 1.0f;
    } else {
        // Adding 0.999 before flooring rounds up but forgives a tiny excess: 1195 / 384 = 3.11
        // gives 4, while exactly 3 stays 3.
        sizes.scale[0] = std::floor(rect.w / float(textureWidth) + 0.999f);
        sizes.scale[1] = std::floor(rect.h / float(textureHeight) + 0.999f);
    }
    sizes.effects[0] = rect.w;
    sizes.effects[1] = rect.h;
    sizes.effects[2] = float(crt);
    sizes.effects[3] = curvature ? 1.0f : 0.0f;
    // Uniform data must be pushed before the draw call that uses it. SDL copies it, so the local
    // structs may go out of scope.
    SDL_PushGPUFragmentUniformData(commands, 0, &sizes, sizeof sizes);
    const Switches switches{sizes.effects[2], sizes.effects[3]};
    SDL_PushGPUVertexUniformData(commands, 0, &switches, sizeof switches);
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    SDL_EndGPURenderPass(pass);
}

bool Presenter::Show(const uint32_t* pixels, int width, int height, const SDL_FRect& rect) {
    if (device) return ShowGpu(pixels, width, height, rect);
    if (renderer) return ShowRenderer(pixels, width, height, rect);
    return false;
}

bool Presenter::ShowGpu(const uint32_t* pixels, int width, int height, const SDL_FRect& rect) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    if (!commands) return false;
    SDL_GPUTexture* target = nullptr;
    // A minimised window has no swapchain texture: the buffer goes empty.
    if (SDL_AcquireGPUSwapchainTexture(commands, window, &target, nullptr, nullptr) && target &&
        Upload(commands, pixels, width, height))
        Draw(commands, target, rect);
    // An acquired command buffer has to be submitted even if nothing was drawn. The result
    // therefore tells of the submission alone.
    return SDL_SubmitGPUCommandBuffer(commands);
}

bool Presenter::Effects(const uint32_t* pixels, int width, int height, const SDL_FRect& rect, bool& rebuilt) {
    rebuilt = false;
    // Widening to 64 bits first keeps the product from overflowing int before it is compared.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kEffectMapMaxPixels) {
        effectPixels.clear();
        return false;
    }
    // Rounding up covers a fractional rectangle completely, and the minimum of 1 keeps the map
    // from being empty.
    const int outW = std::max(1, int(std::ceil(rect.w)));
    const int outH = std::max(1, int(std::ceil(rect.h)));
    effectPixels.resize(size_t(outW) * size_t(outH));
    EffectGeometry g;
    g.outputWidth = outW;
    g.outputHeight = outH;
    g.pictureWidth = width;
    g.pictureHeight = height;
    g.crt = crt;
    g.curvature = curvature;
    if (scaling != kScalingSmooth) {
        // Integer division rounded up: 1195 across 384 columns gives (1195 + 383) / 384 = 4.
        // Smooth scaling leaves the geometry's default scale.
        g.scaleX = (outW + width - 1) / width;
        g.scaleY = (outH + height - 1) / height;
    }
    // Each input of the map is compared here; a new one must be added to the test and to the
    // copies below, or a stale map stays in use. The stored source size starts at 0, so the first
    // frame always builds.
    if (width != mapSourceWidth || height != mapSourceHeight || outW != mapWidth || outH != mapHeight ||
        crt != mapCrt || curvature != mapCurvature || int(scaling) != mapScaling) {
        BuildEffectMap(g, map);
        mapSourceWidth = width;
        mapSourceHeight = height;
        mapWidth = outW;
        mapHeight = outH;
        mapCrt = crt;
        mapCurvature = curvature;
        mapScaling = scaling;
        rebuilt = true;
    }
    // Runs each frame, since the map holds positions and weights but no colours. Map and
    // effectPixels both have outW x outH entries.
    ApplyEffectMap(map.data(), map.size(), pixels, width, height, crt, bloomPixels, effectPixels.data());
    return true;
}

bool Presenter::RendererTexture(int width, int height) {
    if (pictureTexture && textureWidth == width && textureHeight == height) return true;
    if (pictureTexture) SDL_DestroyTexture(pictureTexture);
    // XBGR8888 has red in the lowest byte and ignores the top one, which is the picture's own
    // layout.
    pictureTexture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XBGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    // Zero sizes after a failure keep Draw's and ShowRenderer's shared fields from describing a
    // texture that does not exist.
    textureWidth = pictureTexture ? width : 0;
    textureHeight = pictureTexture ? height : 0;
    // The enlarged texture's size depends on this one's. ShowRenderer's factor is at least 1, so 0
    // always forces it to be remade.
    scaledFactor = 0;
    if (!pictureTexture) return false;
    SDL_SetTextureScaleMode(pictureTexture, SDL_SCALEMODE_NEAREST);
    return true;
}

bool Presenter::ShowRenderer(const uint32_t* pixels, int width, int height, const SDL_FRect& rect) {
    const uint32_t* shown = pixels;
    int shownWidth = width, shownHeight = height;
    bool rebuilt = false;
    // With effects the picture already has the rectangle's size rounded up, so the enlargement
    // below comes out as 1. If Effects refuses, the plain picture is shown.
    if ((crt != 0 || curvature) && Effects(pixels, width, height, rect, rebuilt)) {
        shown = effectPixels.data();
        shownWidth = mapWidth;
        shownHeight = mapHeight;
    }
    if (!RendererTexture(shownWidth, shownHeight)) return false;
    SDL_UpdateTexture(pictureTexture, nullptr, shown, shownWidth * 4);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (scaling == kScalingSmooth) {
        SDL_SetTextureScaleMode(pictureTexture, SDL_SCALEMODE_LINEAR);
        SDL_RenderClear(renderer);
        SDL_RenderTexture(renderer, pictureTexture, nullptr, &rect);
        return SDL_RenderPresent(renderer);
    }
    // Set again each frame because an earlier smooth frame may have left the kept texture on
    // linear.
    SDL_SetTextureScaleMode(pictureTexture, SDL_SCALEMODE_NEAREST);
    // Enlarge by a whole multiple with hard edges first; the final linear
    // scaling then only blends a thin line at each pixel edge.
    const int k = std::clamp(int(rect.h / float(textureHeight) + 0.999f), 1, 8);
    // The height sets the factor for both axes: 1000 / 224 = 4.46 gives 5. The cap of 8 bounds the
    // texture, at 3072 x 1792 for a 384 x 224 picture. The factor is stored even if creation
    // fails, so that is not retried every frame.
    if (k != scaledFactor) {
        if (scaledTexture) SDL_DestroyTexture(scaledTexture);
        scaledTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XBGR8888, SDL_TEXTUREACCESS_TARGET,
                                          k * textureWidth, k * textureHeight);
        if (scaledTexture) SDL_SetTextureScaleMode(scaledTexture, SDL_SCALEMODE_LINEAR);
        scaledFactor = k;
    }
    if (scaledTexture) {
        // Null rectangles fill the whole target, turning each source pixel into a k x k block. The
        // target must go back to null before the clear, or the window would get nothing.
        SDL_SetRenderTarget(renderer, scaledTexture);
        SDL_RenderTexture(renderer, pictureTexture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
    }
    SDL_RenderClear(renderer);
    // Without the enlarged texture the picture is drawn directly, with nearest scaling.
    SDL_RenderTexture(renderer, scaledTexture ? scaledTexture : pictureTexture, nullptr, &rect);
    return SDL_RenderPresent(renderer);
}

bool Presenter::Render(const uint32_t* pixels, int width, int height, int outputWidth, int outputHeight,
                       const SDL_FRect& rect, Scaling scaling, std::vector<uint32_t>& out, std::string& error,
                       int crt, bool curvature) {
    // This local object never gets a window, and its destructor frees the device and pipeline on
    // each return, including the early ones.
    Presenter presenter;
    presenter.scaling = scaling;
    presenter.device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_MSL, false, nullptr);
    if (!presenter.device) {
        error = SdlError();
        return false;
    }
    if (!presenter.MakePipeline(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, error)) return false;
    SDL_GPUDevice* device = presenter.device;

    SDL_GPUTextureCreateInfo targetInfo{};
    targetInfo.type = SDL_GPU_TEXTURETYPE_2D;
    targetInfo.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    // Draw needs the texture as a colour target.
    targetInfo.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    targetInfo.width = Uint32(outputWidth);
    targetInfo.height = Uint32(outputHeight);
    targetInfo.layer_count_or_depth = 1;
    targetInfo.num_levels = 1;
    SDL_GPUTexture* target = SDL_CreateGPUTexture(device, &targetInfo);
    SDL_GPUTransferBufferCreateInfo bufferInfo{};
    bufferInfo.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    bufferInfo.size = Uint32(outputWidth) * Uint32(outputHeight) * 4;
    SDL_GPUTransferBuffer* download = SDL_CreateGPUTransferBuffer(device, &bufferInfo);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    presenter.crt = crt;
    presenter.curvature = curvature;

    bool done = false;
    if (target && download && commands && presenter.Upload(commands, pixels, width, height)) {
        presenter.Draw(commands, target, rect);
        // Recorded after Draw in the same command buffer, so the download sees the finished
        // picture.
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
        SDL_GPUTextureRegion from{};
        from.texture = target;
        from.w = Uint32(outputWidth);
        from.h = Uint32(outputHeight);
        from.d = 1;
        SDL_GPUTextureTransferInfo to{};
        to.transfer_buffer = download;
        SDL_DownloadFromGPUTexture(copy, &from, &to);
        SDL_EndGPUCopyPass(copy);
        // The download buffer holds the pixels only once the GPU is done, so the fence is waited
        // for before mapping. Submitting gives up the command buffer; the null keeps it from being
        // submitted again below.
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
        commands = nullptr;
        if (fence) {
            const bool waited = SDL_WaitForGPUFences(device, true, &fence, 1);
            SDL_ReleaseGPUFence(device, fence);
            // No cycling here: it could swap in other memory in place of the pixels just
            // downloaded.
            const void* mapped = waited ? SDL_MapGPUTransferBuffer(device, download, false) : nullptr;
            if (mapped) {
                out.resize(size_t(outputWidth) * size_t(outputHeight));
                std::memcpy(out.data(), mapped, out.size() * 4);
                SDL_UnmapGPUTransferBuffer(device, download);
                done = true;
            }
        }
    }
    if (!done) {
        if (commands) SDL_SubmitGPUCommandBuffer(commands);
        error = SdlError();
    }
    // These two belong to no member, so Close would miss them; they must go before the destructor
    // destroys the device.
    if (download) SDL_ReleaseGPUTransferBuffer(device, download);
    if (target) SDL_ReleaseGPUTexture(device, target);
    return done;
}

// Releases children before their owner: GPU objects and the window claim before the device,
// textures before the renderer, which would otherwise destroy them itself and leave dangling
// pointers. Nulling the handles makes a second call harmless, as when the destructor follows an
// explicit Close. The effect map stays, together with the fields that describe it.
void Presenter::Close() {
    if (device) {
        if (transfer) SDL_ReleaseGPUTransferBuffer(device, transfer);
        if (texture) SDL_ReleaseGPUTexture(device, texture);
        if (sampler) SDL_ReleaseGPUSampler(device, sampler);
        if (pipeline) SDL_ReleaseGPUGraphicsPipeline(device, pipeline);
        if (window) SDL_ReleaseWindowFromGPUDevice(device, window);
        SDL_DestroyGPUDevice(device);
    }
    if (scaledTexture) SDL_DestroyTexture(scaledTexture);
    if (pictureTexture) SDL_DestroyTexture(pictureTexture);
    if (renderer) SDL_DestroyRenderer(renderer);
    device = nullptr;
    pipeline = nullptr;
    sampler = nullptr;
    texture = nullptr;
    transfer = nullptr;
    renderer = nullptr;
    pictureTexture = nullptr;
    scaledTexture = nullptr;
    textureWidth = 0;
    textureHeight = 0;
    scaledFactor = 0;
}

}  // namespace port

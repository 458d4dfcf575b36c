#include "tools/scenegen/scene_generator.h"

#include "engine/platform/jpeg_image.h"
#include "tools/scenegen/ase_writer.h"
#include "tools/scenegen/builders.h"
#include "tools/scenegen/camera_track.h"
#include "tools/scenegen/painters.h"

#include <cstdio>
#include <fstream>

namespace scenegen {

namespace {

void readMaterials(World& world, const std::string& path)
{
    for (const Statement& s : readStatements(path)) {
        if (s.keyword != "material")
            s.fail("materials.txt holds \"material\" statements, not \"" + s.keyword + "\"");
        MaterialDef m;
        m.name = s.name;
        auto colour = [&](const char* property, const Colour& fallback) {
            if (!s.has(property))
                return fallback;
            const Vec3 v = s.vec3(property);
            return Colour(v.x, v.y, v.z);
        };
        m.diffuse = colour("diffuse", m.diffuse);
        m.ambient = colour("ambient", m.diffuse);
        m.specular = colour("specular", m.specular);
        m.shine = s.number("shine", m.shine);
        m.transparency = s.number("transparency", 0.0);
        m.selfIllum = s.number("selfillum", 0.0);
        m.bitmap = s.text("bitmap", "");
        if (s.has("cull"))
            m.name += "[cull:" + s.text("cull") + "]";
        s.check();
        if (world.model.findMaterial(m.name) >= 0)
            s.fail("material \"" + m.name + "\" given twice");
        world.model.materials.push_back(m);
    }
}

void readTextures(World& world, const std::string& path)
{
    for (const Statement& s : readStatements(path)) {
        if (s.keyword != "texture")
            s.fail("textures.txt holds \"texture\" statements, not \"" + s.keyword + "\"");
        TextureDef texture;
        texture.source = s;
        texture.file = s.name;
        const std::vector<double> size = texture.source.numbers("size", 2);
        texture.width = static_cast<int>(size[0]);
        texture.height = static_cast<int>(size[1]);
        texture.quality = texture.source.integer("quality", 85);
        texture.source.flag("fullchroma");
        auto power = [](int n) { return n >= 1 && (n & (n - 1)) == 0; };
        if (!power(texture.width) || !power(texture.height) || texture.width > 512 || texture.height > 512)
            s.fail("texture sizes are powers of two up to 512");
        if (texture.file.find('/') != std::string::npos || texture.file.find('\\') != std::string::npos ||
            texture.file.size() < 5 || texture.file.substr(texture.file.size() - 4) != ".jpg")
            s.fail("a texture is a plain \".jpg\" file name");
        if (world.textures.count(texture.file))
            s.fail("texture \"" + texture.file + "\" given twice");
        world.textures[texture.file] = texture;
    }
}

// The file name and title of the "scene" statement.
void readSceneNaming(const Statement& s, GeneratedScene& out)
{
    out.fileName = s.text("file", kSceneFileName);
    out.title = s.text("title", kSceneTitle);
    const std::string& name = out.fileName;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.size() < 5 ||
        name.substr(name.size() - 4) != ".ase")
        s.fail("a scene file is a plain \".ase\" file name");
    if (out.title.find('"') != std::string::npos)
        s.fail("a scene title holds no double quote");
}

void readWorld(World& world, const std::string& path, GeneratedScene& out)
{
    const std::vector<Statement> statements = readStatements(path);
    CottagePlan cottage;
    std::vector<const Statement*> ornaments;
    for (const Statement& s : statements) {
        if (s.keyword == "door")
            cottage.doors.push_back(&s);
        else if (s.keyword == "window")
            cottage.windows.push_back(&s);
        else if (s.keyword == "chimney")
            cottage.chimneys.push_back(&s);
        else if (s.keyword == "ornaments")
            ornaments.push_back(&s);
    }
    bool sceneSeen = false;
    for (const Statement& s : statements) {
        const std::string& k = s.keyword;
        if (k == "scene") {
            const Vec3 ambient = s.vec3("ambient"), background = s.vec3("background");
            world.model.ambient = {ambient.x, ambient.y, ambient.z};
            world.model.background = {background.x, background.y, background.z};
            world.model.framesPerSecond = s.integer("fps", 30);
            world.model.ticksPerFrame = s.integer("ticksperframe", 160);
            world.model.lastFrame = static_cast<int>(s.number("length") * world.model.framesPerSecond);
            world.ground = s.number("ground");
            readSceneNaming(s, out);
            s.check();
            sceneSeen = true;
            continue;
        }
        if (!sceneSeen)
            s.fail("world.txt starts with the \"scene\" statement");
        if (k == "cottage") {
            if (cottage.cottage)
                s.fail("one cottage only");
            cottage.cottage = &s;
            buildCottage(world, cottage);
        } else if (k == "door" || k == "window" || k == "chimney" || k == "ornaments") {
            // Built with the cottage or the tree.
        } else if (k == "ground") {
            buildGround(world, s);
        } else if (k == "hills") {
            buildHills(world, s);
        } else if (k == "sky") {
            buildSky(world, s);
        } else if (k == "moon") {
            buildMoon(world, s);
        } else if (k == "stars") {
            buildStars(world, s);
        } else if (k == "tree") {
            buildTree(world, s, ornaments);
        } else if (k == "present") {
            buildPresent(world, s);
        } else if (k == "pine") {
            buildPine(world, s);
        } else if (k == "lamp") {
            buildLamp(world, s);
        } else if (k == "fence") {
            buildFence(world, s);
        } else if (k == "figure") {
            buildFigure(world, s);
        } else if (k == "light") {
            buildLight(world, s);
        } else if (k == "glow") {
            buildGlow(world, s);
        } else {
            s.fail("unknown statement \"" + k + "\"");
        }
    }
    if (!cottage.cottage && (!cottage.doors.empty() || !cottage.windows.empty()))
        throw SourceError(path + ": doors and windows need a cottage");
}

std::vector<ShotPlan> readCameras(World* world, const std::string& path)
{
    std::vector<ShotPlan> shots;
    struct Pending {
        CameraDef camera;
        std::vector<CameraPose> poses;
        const Statement* source = nullptr;
    };
    std::vector<Pending> cameras;
    const std::vector<Statement> statements = readStatements(path);
    for (const Statement& s : statements) {
        if (s.keyword == "camera") {
            Pending p;
            p.source = &s;
            p.camera.name = s.name;
            p.camera.fieldOfView = s.numberIn("fov", 1.0, 170.0);
            p.camera.nearClip = s.numberIn("near", 10.0, 7.0, 1e5);
            p.camera.farClip = s.numberIn("far", 16000.0, p.camera.nearClip + 1.0, 1e7);
            ShotPlan shot;
            shot.camera = s.name;
            const std::vector<double> slot = s.numbers("slot", 2);
            shot.start = slot[0];
            shot.end = slot[1];
            for (const Statement::Property& prop : s.properties) {
                if (prop.name != "subject")
                    continue;
                prop.used = true;
                for (size_t i = 0; i < prop.values.size(); i++) {
                    if (!prop.quoted[i])
                        s.fail("subjects are quoted mesh names");
                    shot.subjects.push_back(prop.values[i]);
                }
            }
            s.check();
            shots.push_back(shot);
            cameras.push_back(std::move(p));
        } else if (s.keyword == "key") {
            if (cameras.empty())
                s.fail("a key belongs to the camera before it");
            CameraPose pose;
            pose.time = s.position(0);
            pose.eye = s.vec3("eye");
            pose.look = s.vec3("look");
            pose.roll = s.number("roll", 0.0);
            pose.hold = s.flag("hold");
            s.check();
            std::vector<CameraPose>& poses = cameras.back().poses;
            if (!poses.empty() && pose.time <= poses.back().time)
                s.fail("keys go forward in time");
            poses.push_back(pose);
        } else {
            s.fail("cameras.txt holds \"camera\" and \"key\" statements, not \"" + s.keyword + "\"");
        }
    }
    for (Pending& p : cameras) {
        if (p.poses.empty())
            p.source->fail("camera " + p.camera.name + " has no keys");
        if (world) {
            buildCameraTrack(p.camera, p.poses);
            world->model.cameras.push_back(p.camera);
        }
    }
    return shots;
}

}  // namespace

GeneratedScene buildWorld(const std::string& directory)
{
    GeneratedScene out;
    out.world = std::make_unique<World>();
    World& world = *out.world;
    readMaterials(world, directory + "/materials.txt");
    readTextures(world, directory + "/textures.txt");
    readWorld(world, directory + "/world.txt", out);
    out.shots = readCameras(&world, directory + "/cameras.txt");
    world.checkNames();
    for (const MaterialDef& m : world.model.materials) {
        if (!m.bitmap.empty() && !world.textures.count(m.bitmap))
            throw SourceError("materials.txt: \"" + m.name + "\" shows \"" + m.bitmap + "\", which textures.txt does not make");
        if (!m.bitmap.empty())
            world.textures[m.bitmap].used = true;
    }
    for (const auto& [file, texture] : world.textures) {
        if (!texture.used)
            throw SourceError(texture.source.where() + "no material shows \"" + file + "\"");
    }
    return out;
}

std::vector<ShotPlan> readShotPlans(const std::string& directory)
{
    return readCameras(nullptr, directory + "/cameras.txt");
}

bool writeScene(const GeneratedScene& scene, const std::string& directory, std::string& error)
{
    const World& world = *scene.world;
    for (const auto& [file, texture] : world.textures) {
        Image image;
        try {
            image = paintTexture(world, texture);
        } catch (const SourceError& e) {
            error = e.what();
            return false;
        }
        const std::string path = directory + "/" + file;
        JpegWriteOptions options;
        options.quality = texture.quality;
        options.fullChroma = texture.source.flag("fullchroma");
        if (!writeJpeg(path, image.toRgba(), options)) {
            error = path + ": cannot write the texture";
            return false;
        }
    }
    // The demo's scene keeps the comment it has always had.
    std::string comment = scene.title + ", made by scenegen";
    if (scene.fileName == kSceneFileName && scene.title == kSceneTitle)
        comment += " from content/scene";
    const std::string text = writeAse(world.model, comment);
    const std::string path = directory + "/" + scene.fileName;
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        if (!out) {
            error = path + ": cannot write the scene";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot write the scene";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace scenegen

/*
 * Builds the room and the saucer in memory and saves each as a model file, stopping at the first
 * failure, so a room already saved stays when the saucer fails.
 */
#include "models.h"

#include "geometry/model.h"
#include "output_files.h"
#include "room.h"
#include "saucer.h"

namespace {

bool save(const Model &model, const std::string &path, std::string &error) {
    // A failed folder skips the save; both failures give the same message.
    if (!makeFolders(folderOf(path)) || !model.saveToFile(path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool writeModels(const std::string &out, std::string &error) {
    SceneMesh mesh(ROOM_BATCH_COUNT);
    buildRoom(mesh);
    Model room;
    if (!mesh.fillModel(room)) {
        error = "the room has more vertices in one batch than 16-bit indices reach";
        return false;
    }
    if (!save(room, out + "/Models/Room/Map.kgeo", error)) return false;
    Model saucer;
    buildSaucer(saucer);
    return save(saucer, out + "/Models/UFO2.kgeo", error);
}

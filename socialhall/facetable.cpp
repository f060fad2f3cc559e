#include "socialhall/facetable.h"

#include <cstring>

#include "platform/files.h"

namespace hall {

const char kFaceDescriptions[kFaceRows][kFaceColumns][32] = {
    {"微笑", "撇嘴", "色", "发呆", "得意", "流泪", "害羞", "闭嘴", "大哭", "尴尬", "发怒", "调皮", "呲牙", "惊讶",
     "擦汗"},
    {"难过", "冷汗", "抓狂", "吐", "偷笑", "可爱", "白眼", "傲慢", "饥饿", "睏", "惊恐", "流汗", "憨笑", "糗大了",
     "坏笑"},
    {"奋斗", "咒骂", "嘘", "晕", "折磨", "敲打", "再见", "鼓掌", "左哼哼", "右哼哼", "哈欠", "鄙视", "委屈",
     "快哭了", "可怜"},
    {"阴险", "强", "弱", "握手", "胜利", "抱拳", "勾引", "OK", "衰", "骷髅", "菜刀", "闪电", "炸弹", "刀", "便便"},
    {"咖啡", "吃饭", "猪", "玫瑰花", "花儿谢了", "亲一口", "爱心", "心碎了", "大头色", "大头馋", "给你一拳",
     "给你一巴掌", "欠揍", "狂殴大兵", "狂殴线条人"},
    {"踢炸弹", "兔子yeah", "线条人yeah", "yeah", "扮鬼脸", "可爱鼓掌", "可爱摇头", "可爱眨眼", "哇啦哇啦说话",
     "眉毛在跳", "可爱墨镜", "脑袋转圈", "兔子皱眉头", "可爱讨厌", "可爱天哪"},
    {"大头汗", "包子汗", "汗如雨下", "笑中带汗", "委屈到哭", "狂哭", "扭捏害羞", "送玫瑰", "左亲右吻", "亲亲",
     "浪漫吻", "大头晕", "墨镜叼烟", "大兵叼烟", "叼烟扮酷"},
    {"坏笑鼓掌", "坏笑乱晃", "大笑烂牙", "大笑墨镜", "大笑海盗", "翻白眼咧嘴", "大笑V手势", "眯眼笑", "假装要吐",
     "掩口笑", "露齿笑", "笑掉大牙", "被扁还笑", "让你笑敲你牙", "笑死熊猫"},
};

std::string FaceFilePath(const std::string& name) {
  // The table holds plain names only, but a name from outside is looked at
  // on its own first: no separator of either kind, no drive, no way up.
  if (name.empty() || name.size() >= 32 || name.find_first_of("\\/:") != std::string::npos ||
      name.find("..") != std::string::npos || std::memchr(name.data(), 0, name.size()))
    return "";
  for (const auto& row : kFaceFileNames)
    for (const auto& file : row)
      if (name == file) return plat::ProgramFolder() + "..\\GlobalEmote\\" + file;
  return "";
}

}  // namespace hall

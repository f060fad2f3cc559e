/*
 * Serves the emoticon pictures by a flat index, with a parallel table of file names laid out by
 * row and column. The manifest's motion flag decides how many frames an index has, and both the
 * picture and the delay lookup check their arguments against that count. A picture is fetched from
 * the art store by a name built from index and frame, then copied into a square bitmap of fixed
 * size. Nothing is cached here, so each valid request copies the pixels again.
 */
#include "common/pictures/emoticons.h"

#include <string>

#include "common/pictures/art.h"
#include "common/pictures/artmanifest.h"

namespace zv::pictures {

// The position in the table is the emoticon's index: "keaitaoyan.jpg" at row 5, column 13 is 5 *
// 15 + 13 = 88. Moving an entry therefore changes which picture the name belongs to. A name may
// have at most 31 characters, as the 32nd byte holds the zero.
const char kEmoteFileNames[kEmoteRows][kEmoteColumns][32] = {
    {"weixiao.gif", "piezui.gif", "se.gif", "fadai.gif", "deyi.gif", "liulei.gif", "haixiu.gif", "bizui.gif",
     "daku.gif", "ganga.gif", "fanu.gif", "tiaopi.gif", "ciya.gif", "jingya.gif", "cahan.gif"},
    {"nanguo.gif", "lenghan.gif", "zhuakuang.gif", "tu.gif", "touxiao.gif", "kaai.gif", "baiyan.gif", "aoman.gif",
     "jie.gif", "kun.gif", "jingkong.gif", "liuhan.gif", "hanxiao.gif", "qiudale.gif", "huaixiao.gif"},
    {"fendou.gif", "zhouma.gif", "xu.gif", "yun.gif", "zhemo.gif", "qiaoda.gif", "zaijian.gif", "guzhang.gif",
     "zuohengheng.gif", "youhengheng.gif", "haqian.gif", "bishi.gif", "weiqu.gif", "kuaikule.gif", "kelian.gif"},
    {"yinxian.gif", "qiang.gif", "ruo.gif", "woshou.gif", "shengli.gif", "baoquan.gif", "gouyin.gif", "ok.gif",
     "shuai.gif", "kulou.gif", "caidao.gif", "shandian.gif", "zhadan.gif", "dao.gif", "bianbian.gif"},
    {"kafei.gif", "chifan.gif", "zhu.gif", "meiguihua.gif", "huaerxiele.gif", "qinyikou.gif", "aixin.gif",
     "xinsuile.gif", "datouse.gif", "datouchan.gif", "geiniyiquan.gif", "geiniyibazhang.gif", "qianzou.gif",
     "kuangoudabing.gif", "kuangouxiantiaoren.gif"},
    {"tizhadan.gif", "tuziyeah.gif", "xiantiaorenyeah.gif", "yeah.gif", "banguilian.gif", "keaiguzhang.gif",
     "keaiyaotou.gif", "keaizhayan.gif", "walawalashuohua.gif", "meimaozaitiao.gif", "keaimojing.gif",
     "naodaizhuanquan.gif", "tuzizhoumeitou.gif", "keaitaoyan.jpg", "keaitianna.jpg"},
    {"datouhan.gif", "baozihan.gif", "hanruyuxia.gif", "xiaozhongdaihan.gif", "weiqudaoku.gif", "kuangku.gif",
     "niuniehaixiu.gif", "songmeigui.gif", "zuoqinyoubao.gif", "qinqin.gif", "langmanwen.gif", "datouyun.gif",
     "mojingdiaoyan.gif", "dabingdiaoyan.gif", "diaoyanbanku.gif"},
    {"huaixiaoguzhang.gif", "huaixiaoluanhuang.gif", "daxiaolanya.gif", "daxiaomojing.gif", "daxiaohaidao.gif",
     "fanbaiyanliezui.gif", "daxiaovshoushi.gif", "miyanxiao.gif", "jiazhuangyaotu.gif", "yankouxiao.gif",
     "luchixiao.gif", "xiaodiaodaya.gif", "beibianhaixiao.gif", "rangnixiaoqiaoniya.gif", "xiaosixiongmao.gif"},
};


int EmoteFrameCount(int index) {
  // This check comes before the manifest is indexed; the functions below rely on the 0 it returns.
  if (index < 0 || index >= kEmoteCount) return 0;
  return manifest::kEmotes[index].motion ? 2 : 1;
}

plat::Bitmap EmoteFrame(int index, int frame) {
  // A bad index is caught here too: its count is 0, so even frame 0 is refused.
  if (frame < 0 || frame >= EmoteFrameCount(index)) return plat::Bitmap(0, 0);
  // Baked opaque on white with few colours: taken over word for word.
  plat::Bitmap art = art::Get("Emote" + std::to_string(index) + "/" + std::to_string(frame));
  plat::Bitmap b(kEmoteSide, kEmoteSide);
  // Art larger than the square is cropped, not scaled, and smaller art fills just the upper-left
  // part. The OR sets the top byte of each pixel, which makes it opaque.
  for (int y = 0; y < kEmoteSide && y < art.Height(); ++y)
    for (int x = 0; x < kEmoteSide && x < art.Width(); ++x) b.Row(y)[x] = art.Row(y)[x] | 0xFF000000u;
  return b;
}

int EmoteFrameDelayMs(int index, int frame) {
  // For a still, frame 0 gives 700 and frame 1 gives 0. An animation takes 700 + 300 = 1000 ms for
  // one round.
  if (frame < 0 || frame >= EmoteFrameCount(index)) return 0;
  return frame == 0 ? 700 : 300;
}

}  // namespace zv::pictures

#include "common/pictures/emoticons.h"

namespace zv::pictures {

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

}  // namespace zv::pictures

// Кельвейн: пункты меню Help → Кельвейн для русского перевода Unity Editor.
// Файл только для редактора; в сборку игры не попадает.
#if UNITY_EDITOR
using UnityEditor;
using UnityEngine;

namespace Kelvane
{
    [InitializeOnLoad]
    internal static class KelvaneMenuFix
    {
        private const string TargetVersion = "6000.4.4f1";
        private const string HintShownKey = "Kelvane.MenuFix.HintShown";
        private const string LanguagesPage = "Preferences/Languages";

        static KelvaneMenuFix()
        {
            // Подсказка показывается в консоли один раз для этого компьютера.
            if (EditorPrefs.GetBool(HintShownKey, false))
                return;
            EditorPrefs.SetBool(HintShownKey, true);
            EditorApplication.delayCall += () =>
                Debug.Log("Кельвейн: русский перевод установлен. Чтобы включить его, выберите Help → Кельвейн → Открыть настройки языка, укажите Russian и перезапустите Unity.");
        }

        [MenuItem("Help/Кельвейн/О переводе", false, 2000)]
        private static void ShowAbout()
        {
            string message =
                "Кельвейн — русский перевод интерфейса Unity Editor " + TargetVersion + ".\n\n" +
                "Каталог перевода: Editor/Data/Localization/ru.po.\n" +
                "Резервные копии: папка KelvaneBackups рядом с папкой Editor.\n" +
                "Чтобы вернуть исходные файлы, запустите Kelvane.exe и ответьте «Нет» на первый вопрос.\n\n" +
                "Версия редактора: " + Application.unityVersion + ".";
            if (Application.unityVersion != TargetVersion)
            {
                message += "\n\nПеревод подготовлен для " + TargetVersion +
                           ". На этой версии часть подписей может остаться английской.";
            }
            EditorUtility.DisplayDialog("Кельвейн", message, "ОК");
        }

        [MenuItem("Help/Кельвейн/Открыть настройки языка", false, 2001)]
        private static void OpenLanguageSettings()
        {
            SettingsService.OpenUserPreferences(LanguagesPage);
        }
    }
}
#endif

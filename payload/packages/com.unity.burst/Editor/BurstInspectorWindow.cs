using UnityEditor;
using UnityEngine;

namespace Unity.Burst.Editor
{
    internal class BurstInspectorWindow : EditorWindow
    {
        static readonly GUIContent s_Title = new GUIContent("Инспектор Burst");
        static readonly GUIContent s_Refresh = new GUIContent("Обновить", "Скомпилировать выбранное задание заново.");
        static readonly GUIContent s_Safety = new GUIContent("Проверки безопасности", "Показать код с включёнными проверками безопасности.");
        static readonly GUIContent s_Search = new GUIContent("Поиск", "Найти текст в сгенерированном ассемблере.");
        const string k_NoSelection = "Выберите задание или функцию слева, чтобы увидеть сгенерированный код.";

        string m_Filter = string.Empty;

        public static void Open()
        {
            var window = GetWindow<BurstInspectorWindow>();
            window.titleContent = s_Title;
            window.Show();
        }

        void OnGUI()
        {
            using (new EditorGUILayout.HorizontalScope(EditorStyles.toolbar))
            {
                GUILayout.Button(s_Refresh, EditorStyles.toolbarButton);
                GUILayout.Toggle(true, s_Safety, EditorStyles.toolbarButton);
                m_Filter = EditorGUILayout.TextField(s_Search, m_Filter);
            }
            EditorGUILayout.HelpBox(k_NoSelection, MessageType.Info);
        }
    }
}
